// glTF 2.0 reader: accessor component types, index sizes and primitive
// modes, the node hierarchy, the three ways of holding a buffer, sparse
// accessors, materials, and the errors of damaged files.
#include <gtest/gtest.h>

#include <cmath>

#include "gltf_bytes.h"

namespace {

// Every test compares corners as text such as "1 0 0", listed face by face.
std::vector<std::string> corner_positions(const SceneObject& o) { return corner_texts(o, false); }

// Expects a scene and an empty error. The default name m.glb is the name that appears in the notes
// checked below.
std::unique_ptr<Scene> read_ok(const std::string& bytes, const FileMap& files = {}, const std::string& name = "m.glb") {
    std::string error;
    std::unique_ptr<Scene> s = read_scene(bytes, files.source(name), error);
    EXPECT_TRUE(s) << error;
    EXPECT_EQ(error, "");
    return s;
}

// Expects no scene and returns the message. The default name m.gltf is the one that every expected
// message begins with.
std::string read_error(const std::string& bytes, const FileMap& files = {}, const std::string& name = "m.gltf") {
    std::string error;
    std::unique_ptr<Scene> s = read_scene(bytes, files.source(name), error);
    EXPECT_FALSE(s);
    return error;
}

// The unit triangle (0,0,0) (1,0,0) (0,1,0) with every component type of
// positions, read back to the same corners.
TEST(SceneGltf, PositionComponentTypes) {
    struct Case {
        int component;
        bool normalized;
        std::string data;  // three VEC3 elements
        std::vector<std::string> expected;
    };
    const std::vector<std::string> unit = {"0 0 0", "1 0 0", "0 1 0"};
    // By the glTF component types, normalized unsigned values map their maximum to 1 (255 and
    // 65535 give 1), and signed 127 gives 1 while -128 is clamped to -1. The last case is not
    // normalized, so 2 and 3 are read as whole numbers.
    const Case cases[] = {
        {5126, false, GltfBuilder::pack<float>({0, 0, 0, 1, 0, 0, 0, 1, 0}), unit},
        {5121, true, GltfBuilder::pack<uint8_t>({0, 0, 0, 255, 0, 0, 0, 255, 0}), unit},
        {5123, true, GltfBuilder::pack<uint16_t>({0, 0, 0, 65535, 0, 0, 0, 65535, 0}), unit},
        {5120, true, GltfBuilder::pack<int8_t>({0, 0, 0, 127, 0, 0, -128, 127, 0}), {"0 0 0", "1 0 0", "-1 1 0"}},
        {5122, true, GltfBuilder::pack<int16_t>({0, 0, 0, 32767, 0, 0, 0, 32767, 0}), unit},
        {5121, false, GltfBuilder::pack<uint8_t>({0, 0, 0, 2, 0, 0, 0, 3, 0}), {"0 0 0", "2 0 0", "0 3 0"}},
    };
    for (const Case& c : cases) {
        GltfBuilder g;
        // Small types need their elements four-byte aligned: a stride of 8 or 4.
        const size_t element = c.data.size() / 3;
        // Rounds up to a multiple of four: 3 becomes 4, 6 becomes 8, and 12 stays 12.
        const size_t stride = (element + 3) / 4 * 4;
        std::string strided;
        // Fills the gap after each element with 0x7f bytes, so a reader that ignored the stride
        // would read those bytes as components and get other corners.
        for (int i = 0; i < 3; i++) strided += c.data.substr(i * element, element) + std::string(stride - element, '\x7f');
        // A view stride of 0 is passed when the elements are already packed (only floats, 12
        // bytes); otherwise the padded stride is passed.
        const int pos = g.accessor(g.view(strided, stride == element ? 0 : int(stride)), c.component, 3, "VEC3", c.normalized);
        g.nodes.push_back("{\"mesh\": " + std::to_string(g.mesh(pos)) + "}");
        std::unique_ptr<Scene> s = read_ok(g.glb());
        ASSERT_TRUE(s);
        ASSERT_EQ(s->object_count(), 1);
        EXPECT_EQ(corner_positions(s->objects[0]), c.expected) << c.component;
    }
}

// One quad with 8, 16 and 32-bit indices, without indices, as a strip and as a fan.
TEST(SceneGltf, IndexSizesAndModes) {
    // Two triangles, (0 1 2) and (0 2 3), of the square's corners.
    const std::vector<std::string> quad = {"0 0 0", "1 0 0", "1 1 0", "0 0 0", "1 1 0", "0 1 0"};
    struct Case {
        const char* what;
        int component;  // 0: no indices
        std::vector<uint32_t> indices;
        int mode;
    };
    // By glTF, 5121, 5123 and 5125 are 8, 16 and 32-bit unsigned indices, and modes 4, 5 and 6 are
    // triangles, strip and fan.
    const Case cases[] = {
        {"u8", 5121, {0, 1, 2, 0, 2, 3}, 4},
        {"u16", 5123, {0, 1, 2, 0, 2, 3}, 4},
        {"u32", 5125, {0, 1, 2, 0, 2, 3}, 4},
        {"fan", 5123, {0, 1, 2, 3}, 6},
        {"strip", 5121, {0, 1, 3, 2}, 5},
    };
    for (const Case& c : cases) {
        GltfBuilder g;
        const int pos = g.floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, "VEC3");
        std::string data;
        // Each index is packed in the case's width; exactly one of the three conditions matches.
        for (uint32_t i : c.indices) {
            if (c.component == 5121) data += GltfBuilder::pack<uint8_t>({uint8_t(i)});
            if (c.component == 5123) data += GltfBuilder::pack<uint16_t>({uint16_t(i)});
            if (c.component == 5125) data += GltfBuilder::pack<uint32_t>({i});
        }
        const int ind = g.accessor(g.view(data), c.component, c.indices.size(), "SCALAR");
        g.nodes.push_back("{\"mesh\": " + std::to_string(g.mesh(pos, ind, ", \"mode\": " + std::to_string(c.mode))) + "}");
        std::unique_ptr<Scene> s = read_ok(g.glb());
        ASSERT_TRUE(s);
        std::vector<std::string> got = corner_positions(s->objects[0]);
        if (c.mode == 5) {
            // Strip triangles (0 1 3) and (3 1 2) turned: (1 3 2)... same faces, same facing.
            EXPECT_EQ(got, (std::vector<std::string>{"0 0 0", "1 0 0", "0 1 0", "0 1 0", "1 0 0", "1 1 0"})) << c.what;
        } else {
            EXPECT_EQ(got, quad) << c.what;
        }
        for (const Face& f : s->objects[0].faces) EXPECT_FLOAT_EQ(f.normal[2], 1) << c.what;  // all face +z
    }
    // Without indices: the positions in threes; points and lines are skipped with one note.
    GltfBuilder g;
    const int pos = g.floats({0, 0, 0, 1, 0, 0, 1, 1, 0}, "VEC3");
    // The second primitive uses the same positions with mode 0 (points), which adds no corners and
    // must produce the note checked below.
    g.meshes.push_back("{\"primitives\": [{\"attributes\": {\"POSITION\": " + std::to_string(pos) +
                       "}}, {\"attributes\": {\"POSITION\": " + std::to_string(pos) + "}, \"mode\": 0}]}");
    g.nodes.push_back("{\"mesh\": 0}");
    std::unique_ptr<Scene> s = read_ok(g.glb());
    ASSERT_TRUE(s);
    EXPECT_EQ(corner_positions(s->objects[0]), (std::vector<std::string>{"0 0 0", "1 0 0", "1 1 0"}));
    ASSERT_EQ(s->notes.size(), 1u);
    EXPECT_EQ(s->notes[0], "glTF scene 'm.glb': points and lines skipped (only triangles are drawn)");
}

// A parent translated and scaled, a child rotated and translated by a
// matrix, a mesh placed by two nodes, a mirrored node whose faces turn.
TEST(SceneGltf, NodeHierarchyPlacesEveryMeshNode) {
    GltfBuilder g;
    const int pos = g.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    g.mesh(pos);
    // The scene lists roots 0 and 3. Node 4 is in no scene, so its mesh is not placed even though
    // it names one.
    g.scenes = "[{\"nodes\": [0, 3]}]";
    g.nodes = {
        "{\"name\": \"parent\", \"mesh\": 0, \"translation\": [10, 0, 0], \"scale\": [2, 2, 2], \"children\": [1]}",
        // Half a turn about z.
        "{\"name\": \"child\", \"mesh\": 0, \"rotation\": [0, 0, 1, 0], \"children\": [2]}",
        "{\"name\": \"grandchild\", \"mesh\": 0, \"matrix\": [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,5,1]}",
        "{\"name\": \"mirror\", \"mesh\": 0, \"scale\": [-1, 1, 1]}",
        "{\"name\": \"not in the scene\", \"mesh\": 0}",
    };
    std::unique_ptr<Scene> s = read_ok(g.glb());
    ASSERT_TRUE(s);
    ASSERT_EQ(s->object_count(), 4);
    const char* names[] = {"parent", "child", "grandchild", "mirror"};
    for (int i = 0; i < 4; i++) EXPECT_EQ(s->objects[i].name, names[i]);
    // Scale 2, then move by 10 in x: (1,0,0) becomes (12,0,0).
    EXPECT_EQ(corner_positions(s->objects[0]), (std::vector<std::string>{"10 0 0", "12 0 0", "10 2 0"}));
    // The half turn maps (1,0,0) to (-1,0,0); the parent then doubles it and adds 10, giving
    // (8,0,0). In the same way (0,1,0) ends at (10,-2,0).
    EXPECT_EQ(corner_positions(s->objects[1]), (std::vector<std::string>{"10 0 0", "8 0 0", "10 -2 0"}));
    // The column-major matrix moves by 5 in z; the parent's scale of 2 makes that 10, and the turn
    // about z leaves z unchanged.
    EXPECT_EQ(corner_positions(s->objects[2]), (std::vector<std::string>{"10 0 10", "8 0 10", "10 -2 10"}));
    // Mirrored: corners 1 and 2 swap, so the face still faces +z.
    EXPECT_EQ(corner_positions(s->objects[3]), (std::vector<std::string>{"0 0 0", "0 1 0", "-1 0 0"}));
    EXPECT_FLOAT_EQ(s->objects[3].faces[0].normal[2], 1);
    // Smooth normals as for every other format: the mean of the face normals.
    EXPECT_FLOAT_EQ(s->objects[0].vertices[0].normal[2], 1);
}

// The same triangle from the container's chunk, a data URI and a file beside
// the scene (in a sub-folder, named with an escape and a "..").
TEST(SceneGltf, BuffersEmbeddedExternalAndInTheContainer) {
    GltfBuilder g;
    const int pos = g.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    const int uv = g.floats({0, 0, 1, 0, 0, 0.25f}, "VEC2");
    // Adds mesh 0, which is then replaced with a primitive that points both TEXCOORD_0 and
    // TEXCOORD_1 at the same accessor.
    g.mesh(pos, -1, "");
    g.meshes[0] = "{\"primitives\": [{\"attributes\": {\"POSITION\": 0, \"TEXCOORD_0\": " + std::to_string(uv) +
                  ", \"TEXCOORD_1\": " + std::to_string(uv) + "}}]}";
    g.nodes.push_back("{\"mesh\": 0}");
    FileMap files;
    // The external variant must find this entry: "models/sub/" joined with "../bin/my%20tri.bin"
    // decodes the %20 and resolves the "..".
    files.files["models/bin/my tri.bin"] = g.bin;
    const std::pair<std::string, std::string> variants[] = {
        {"models/m.glb", g.glb()},
        {"models/m.gltf", g.gltf_embedded()},
        {"models/sub/m.gltf", g.gltf_external("../bin/my%20tri.bin")},
    };
    for (const auto& [name, bytes] : variants) {
        std::unique_ptr<Scene> s = read_ok(bytes, files, name);
        ASSERT_TRUE(s) << name;
        EXPECT_EQ(s->kind, SCENE_GLTF);
        const SceneObject& o = s->objects[0];
        EXPECT_EQ(corner_positions(o), (std::vector<std::string>{"0 0 0", "1 0 0", "0 1 0"})) << name;
        ASSERT_EQ(o.texcoord_set_count(), 2) << name;
        // v counts down from the top of the picture in glTF, up in the engine.
        EXPECT_FLOAT_EQ(o.faces[0].corners[2].u, 0);
        // The texture coordinate (0, 0.25) is flipped to v = 1 - 0.25 = 0.75; (1, 0) becomes v =
        // 1.
        EXPECT_FLOAT_EQ(o.faces[0].corners[2].v, 0.75f);
        EXPECT_FLOAT_EQ(o.faces[0].corners[1].u, 1);
        EXPECT_FLOAT_EQ(o.faces[0].corners[1].v, 1);
        // The second set gets the same flip as the first.
        EXPECT_FLOAT_EQ(o.texcoord_sets[1].entries[2].v, 0.75f);
    }
}

// Sparse values over a base accessor and over zeros.
TEST(SceneGltf, SparseAccessors) {
    for (bool with_base : {true, false}) {
        GltfBuilder g;
        // The base view holds (0,0,0), (1,0,0) and (9,9,9).
        const int base = g.view(GltfBuilder::pack<float>({0, 0, 0, 1, 0, 0, 9, 9, 9}));
        // The sparse indices 2 and 0 pair with the values (0,1,0) and (5,5,5) in that order.
        const int idx = g.view(GltfBuilder::pack<uint16_t>({2, 0}));
        const int val = g.view(GltfBuilder::pack<float>({0, 1, 0, 5, 5, 5}));
        // With a base, only the first pair is used, so element 2 becomes (0,1,0). Without a base,
        // both pairs apply over zeros: element 0 becomes (5,5,5) and element 1 stays zero.
        const std::string sparse = ", \"sparse\": {\"count\": " + std::string(with_base ? "1" : "2") +
                                   ", \"indices\": {\"bufferView\": " + std::to_string(idx) +
                                   ", \"componentType\": 5123}, \"values\": {\"bufferView\": " + std::to_string(val) + "}}";
        // A base of -1 gives an accessor without a buffer view, whose elements start as zeros.
        const int pos = g.accessor(with_base ? base : -1, 5126, 3, "VEC3", false, sparse);
        g.nodes.push_back("{\"mesh\": " + std::to_string(g.mesh(pos)) + "}");
        std::unique_ptr<Scene> s = read_ok(g.glb());
        ASSERT_TRUE(s);
        EXPECT_EQ(corner_positions(s->objects[0]),
                  with_base ? (std::vector<std::string>{"0 0 0", "1 0 0", "0 1 0"})
                            : (std::vector<std::string>{"5 5 5", "0 0 0", "0 1 0"}));
    }
}

TEST(SceneGltf, MaterialsMapOntoTheSceneMaterial) {
    GltfBuilder g;
    const int pos = g.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    // Only the first bytes match the PNG signature; the reader is expected to hand these bytes on
    // unchanged, not decode them.
    const std::string png = "\x89PNG\r\n\x1a\n-not-decoded-here";
    const int img_view = g.view(png);
    // Image 0 is named by a URI with a %20 escape; image 1 lies in a buffer view.
    g.images = {"{\"uri\": \"tex/wood%20grain.png\"}", "{\"bufferView\": " + std::to_string(img_view) + ", \"mimeType\": \"image/png\"}"};
    g.textures = {"{\"source\": 0}", "{\"source\": 1}"};
    g.materials = {
        "{\"name\": \"wood\", \"pbrMetallicRoughness\": {\"baseColorFactor\": [0.5, 0.25, 1, 1], \"metallicFactor\": 0, "
        "\"roughnessFactor\": 0.5, \"baseColorTexture\": {\"index\": 0}}, \"emissiveFactor\": [0.1, 0.2, 0.3], \"doubleSided\": true}",
        "{\"name\": \"glass\", \"alphaMode\": \"BLEND\", \"pbrMetallicRoughness\": {\"baseColorFactor\": [1, 1, 1, 0.25], "
        "\"baseColorTexture\": {\"index\": 1}}}",
        "{\"name\": \"cut\", \"alphaMode\": \"MASK\", \"alphaCutoff\": 0.5, \"pbrMetallicRoughness\": {\"baseColorFactor\": [1, 1, 1, 0.4]}}",
        "{\"name\": \"kept\", \"alphaMode\": \"MASK\", \"pbrMetallicRoughness\": {\"baseColorFactor\": [1, 1, 1, 0.6], \"metallicFactor\": 1, \"roughnessFactor\": 0}}",
    };
    for (int i = 0; i < 4; i++) {
        // Each pass adds mesh i using material i, and a node that shows it.
        g.mesh(pos, -1, ", \"material\": " + std::to_string(i));
        g.nodes.push_back("{\"mesh\": " + std::to_string(i) + "}");
    }
    g.scenes = "[{\"nodes\": [0, 1, 2, 3]}]";
    std::unique_ptr<Scene> s = read_ok(g.glb());
    ASSERT_TRUE(s);
    ASSERT_EQ(s->material_count(), 4);
    const Material& wood = *s->objects[0].faces[0].material;
    EXPECT_EQ(wood.name, "wood");
    EXPECT_FLOAT_EQ(wood.diffuse[1], 0.25f);
    // The ambient colour comes from emissiveFactor, whose third value is 0.3.
    EXPECT_FLOAT_EQ(wood.ambient[2], 0.3f);  // emissive
    // With metallicFactor 0 and roughnessFactor 0.5, the expected specular is 0.04 × 0.5 and the
    // expected shininess is 32.
    EXPECT_FLOAT_EQ(wood.specular[0], 0.04f * 0.5f);
    EXPECT_FLOAT_EQ(wood.shininess, 32);
    EXPECT_TRUE(wood.two_sided);
    EXPECT_EQ(wood.map_file.value_or(""), "tex/wood grain.png");
    EXPECT_FALSE(wood.map_bytes);
    EXPECT_EQ(wood.texture, 1);
    // Transparent faces go to their own list.
    const SceneObject& glass_obj = s->objects[1];
    ASSERT_EQ(glass_obj.transparent_face_count(), 1);
    const Material& glass = *glass_obj.transparent_faces[0].material;
    // Transparency is 1 minus the base colour alpha: 1 - 0.25 = 0.75.
    EXPECT_FLOAT_EQ(glass.transparency, 0.75f);
    ASSERT_TRUE(glass.map_bytes);
    EXPECT_EQ(*glass.map_bytes, png);
    // An image with no file is named after the scene file and its image index.
    EXPECT_EQ(glass.map_file.value_or(""), "m.glb#image 1");
    // "cut" has alpha 0.4, below its cutoff of 0.5, so it is fully transparent and its face goes
    // to the transparent list.
    EXPECT_FLOAT_EQ(s->objects[2].transparent_faces.at(0).material->transparency, 1);
    // "kept" has no alphaCutoff, so glTF's default of 0.5 applies; its alpha of 0.6 keeps it
    // opaque, with transparency 0.
    const Material& kept = *s->objects[3].faces.at(0).material;
    EXPECT_FLOAT_EQ(kept.transparency, 0);
    EXPECT_FLOAT_EQ(kept.specular[0], 1);  // a polished metal reflects its own colour
    EXPECT_FLOAT_EQ(kept.shininess, 128);
    // Only the "glass" and "cut" objects have transparent faces.
    EXPECT_EQ(s->transparent_object_count, 2);
}

TEST(SceneGltf, LeftAsideContentIsNotedOnce) {
    GltfBuilder g;
    g.nodes.push_back("{\"mesh\": " + std::to_string(g.mesh(g.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3"))) + "}");
    // Placed among the top-level fields. A lights extension listed as required does not refuse the
    // file, unlike the Draco case in the next test.
    g.extra = "\"animations\": [{}], \"skins\": [{}], \"cameras\": [{}], \"extensions\": {\"KHR_lights_punctual\": {}}, "
              "\"extensionsRequired\": [\"KHR_lights_punctual\"], ";
    std::unique_ptr<Scene> s = read_ok(g.glb());
    ASSERT_TRUE(s);
    ASSERT_EQ(s->notes.size(), 1u);
    // A single note lists all four kinds of content that were left aside.
    EXPECT_EQ(s->notes[0], "glTF scene 'm.glb': animations, skins, cameras, lights read and not used");
}

// Damaged files and names: each refused with a message naming the file.
TEST(SceneGltf, BadInputIsRefusedWithWhatIsWrong) {
    auto triangle = [](GltfBuilder& g) {
        const int pos = g.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
        g.nodes.push_back("{\"mesh\": " + std::to_string(g.mesh(pos)) + "}");
    };
    struct Case {
        std::string bytes;
        std::string expected;
    };
    std::vector<Case> cases;
    {
        GltfBuilder g;
        triangle(g);
        // Four VEC3 floats need 4 × 12 = 48 bytes, but the view holds 36.
        g.accessors[0] = "{\"bufferView\": 0, \"componentType\": 5126, \"count\": 4, \"type\": \"VEC3\"}";
        cases.push_back({g.gltf_embedded(), "accessor 0 needs 48 bytes of buffer view 0, which holds 36"});
    }
    {
        GltfBuilder g;
        const int pos = g.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
        // The third index is 3, but there are only three vertices, numbered 0 to 2.
        g.nodes.push_back("{\"mesh\": " + std::to_string(g.mesh(pos, g.indices32({0, 1, 3}))) + "}");
        cases.push_back({g.gltf_embedded(), "mesh 0 primitive 0: index 3 is past the vertex count 3"});
    }
    {
        GltfBuilder g;
        triangle(g);
        // Names that climb out of the scene's folder, and absolute paths, are refused before any
        // read is tried.
        cases.push_back({g.gltf_external("../../secret.bin"), "buffer 0 '../../secret.bin' is outside the production folder"});
        cases.push_back({g.gltf_external("/etc/passwd"), "buffer 0 '/etc/passwd' is outside the production folder"});
        // A name inside the folder that is not in the empty FileMap cannot be read.
        cases.push_back({g.gltf_external("missing.bin"), "buffer 0 'missing.bin' cannot be read"});
        g.extra = "\"extensionsRequired\": [\"KHR_draco_mesh_compression\"], ";
        cases.push_back({g.gltf_embedded(), "requires the extension 'KHR_draco_mesh_compression', which is not read"});
        g.extra = "";
        // An offset of 4 plus a length of 36 reaches byte 40 of a 36-byte buffer.
        g.views[0] = "{\"buffer\": 0, \"byteOffset\": 4, \"byteLength\": 36}";
        cases.push_back({g.gltf_embedded(), "buffer view 0 needs 40 bytes of buffer 0, which holds 36"});
        // A stride of 8 is shorter than a 12-byte VEC3 float element.
        g.views[0] = "{\"buffer\": 0, \"byteLength\": 36, \"byteStride\": 8}";
        cases.push_back({g.gltf_embedded(), "accessor 0: its buffer view's byteStride is shorter than an element"});
        g.views[0] = "{\"buffer\": 0, \"byteLength\": 36}";
        // A node that lists itself as a child is reported as reached twice.
        g.nodes = {"{\"mesh\": 0, \"children\": [0]}"};
        cases.push_back({g.gltf_embedded(), "node 0 is reached twice in the node hierarchy"});
        g.nodes = {"{\"mesh\": 7}"};
        cases.push_back({g.gltf_embedded(), "node 0 names mesh 7, which does not exist"});
        g.nodes = {"{\"mesh\": 0}"};
        std::string glb = g.glb();
        std::string short_total = glb;
        // By the GLB layout, bytes 8 to 11 hold the little-endian total length; 9 is less than the
        // 12-byte header.
        short_total[8] = 9, short_total[9] = short_total[10] = short_total[11] = 0;
        cases.push_back({short_total, "the file is cut short in its header"});
        // Dropping the last 8 bytes leaves the total length in the header larger than the bytes
        // actually given.
        cases.push_back({glb.substr(0, glb.size() - 8), "the file is cut short (" + std::to_string(glb.size() - 8) + " of " +
                                                             std::to_string(glb.size()) + " bytes)"});
    }
    cases.push_back({"{\"asset\": {\"version\": \"2.0\"}, \"nodes\": [}", "bad JSON, line 1: unexpected character"});
    cases.push_back({"{\"asset\": {\"version\": \"1.0\"}}", "not a glTF 2.0 file (asset.version is not 2.x)"});
    FileMap files;
    // Every message starts with m.gltf, read_error's default name, even for the GLB cases.
    for (const Case& c : cases) EXPECT_EQ(read_error(c.bytes, files), "glTF scene 'm.gltf': " + c.expected);
}

TEST(SceneGltf, NamesJoinInsideTheProductionFolder) {
    struct Case {
        const char* folder;
        const char* name;
        const char* joined;  // null: refused
    };
    // ".." may climb within the given folder but not above it: "" is the top, "./" and inner "."
    // parts are dropped, and absolute names and URLs are refused.
    const Case cases[] = {
        {"", "a.bin", "a.bin"},
        {"models/", "a.bin", "models/a.bin"},
        {"models/sub/", "../tex/./a.png", "models/tex/a.png"},
        {"models/", "../a.bin", "a.bin"},
        {"models/", "../../a.bin", nullptr},
        {"", "../a.bin", nullptr},
        {"", "/abs.bin", nullptr},
        {"", "http://host/a.bin", nullptr},
        {"/data/models/", "../a.bin", "/data/a.bin"},
        {"./", "a/../b.bin", "b.bin"},
    };
    for (const Case& c : cases) {
        std::string out;
        const bool ok = scene_join_name(c.folder, c.name, out);
        EXPECT_EQ(ok, c.joined != nullptr) << c.folder << c.name;
        // When ok disagrees with the expectation, that is already reported above, so the joined
        // name is compared only when both hold.
        if (c.joined && ok) {
            EXPECT_EQ(out, c.joined);
        }
    }
}

}  // namespace
