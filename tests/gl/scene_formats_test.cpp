// glTF and OBJ scenes drawn by the engine exactly as the same cube from a
// 3DS file: a textured, lit cube in the shaded and texture render modes,
// written as 3DS, as .glb with its buffer and picture beside it (inside a
// zip archive, the buffer named in other letter case), as .glb holding its
// picture, and as OBJ with an MTL library. The recorded frames must be equal.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "../unit/scene3d/gltf_bytes.h"
#include "harness/harness.h"

using harness::Image;
using harness::Production;
using harness::RunResult;

namespace {

// Cube of side 2: vertex i at (+-1, +-1, +-1), bit 0 x, bit 1 y, bit 2 z;
// counter-clockwise from outside; texture coordinates (x bit, y bit).
const unsigned TRIS[12][3] = {{4, 5, 7}, {4, 7, 6}, {0, 2, 3}, {0, 3, 1}, {1, 3, 7}, {1, 7, 5},
                              {0, 4, 6}, {0, 6, 2}, {2, 6, 7}, {2, 7, 3}, {0, 1, 5}, {0, 5, 4}};
float cx(int i) { return i & 1 ? 1.0f : -1.0f; }
float cy(int i) { return i & 2 ? 1.0f : -1.0f; }
float cz(int i) { return i & 4 ? 1.0f : -1.0f; }
float cu(int i) { return i & 1 ? 1.0f : 0.0f; }
float cv(int i) { return i & 2 ? 1.0f : 0.0f; }
const uint8_t COLOUR[3] = {230, 120, 40};

std::string u16(unsigned v) { return std::string{char(v & 0xFF), char(v >> 8 & 0xFF)}; }
std::string u32(uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); }
std::string f32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return u32(v);
}
std::string chunk(unsigned id, const std::string& payload) { return u16(id) + u32(uint32_t(6 + payload.size())) + payload; }

std::string cube_3ds(const std::string& map) {
    std::string vertices = u16(8), uv = u16(8), faces = u16(12);
    for (int i = 0; i < 8; i++) {
        vertices += f32(cx(i)) + f32(-cz(i)) + f32(cy(i));  // the file's axes: (x, -z, y)
        uv += f32(cu(i)) + f32(cv(i));
    }
    std::string list = "Paint" + std::string(1, '\0') + u16(12);
    for (unsigned f = 0; f < 12; f++) {
        faces += u16(TRIS[f][0]) + u16(TRIS[f][1]) + u16(TRIS[f][2]) + u16(0);
        list += u16(f);
    }
    // Float colours: the same values the glTF and OBJ texts give.
    const std::string colour = chunk(0x0010, f32(COLOUR[0] / 255.0f) + f32(COLOUR[1] / 255.0f) + f32(COLOUR[2] / 255.0f));
    const std::string material = chunk(0xAFFF, chunk(0xA000, "Paint" + std::string(1, '\0')) + chunk(0xA010, colour) +
                                                   chunk(0xA020, colour) +
                                                   chunk(0xA200, chunk(0xA300, map + std::string(1, '\0'))));
    const std::string mesh = chunk(0x4110, vertices) + chunk(0x4120, faces + chunk(0x4130, list)) + chunk(0x4140, uv);
    return chunk(0x4D4D, chunk(0x3D3D, material + chunk(0x4000, "Cube" + std::string(1, '\0') + chunk(0x4100, mesh))));
}

// The same cube; the material's emission is its colour, so that it lights as
// the 3DS material whose ambient colour is its colour. `picture` empty: the
// picture's bytes go into the container.
GltfBuilder cube_gltf(const std::string& picture_uri, const std::string& picture_bytes) {
    GltfBuilder g;
    std::string pos, uv, idx;
    for (int i = 0; i < 8; i++) {
        pos += GltfBuilder::pack<float>({cx(i), cy(i), cz(i)});
        uv += GltfBuilder::pack<float>({cu(i), 1 - cv(i)});  // glTF counts v from the top
    }
    for (const auto& t : TRIS) idx += GltfBuilder::pack<uint16_t>({uint16_t(t[0]), uint16_t(t[1]), uint16_t(t[2])});
    const int p = g.accessor(g.view(pos), 5126, 8, "VEC3");
    const int t = g.accessor(g.view(uv), 5126, 8, "VEC2");
    const int i = g.accessor(g.view(idx), 5123, 36, "SCALAR");
    g.meshes.push_back("{\"primitives\": [{\"attributes\": {\"POSITION\": " + std::to_string(p) + ", \"TEXCOORD_0\": " +
                       std::to_string(t) + "}, \"indices\": " + std::to_string(i) + ", \"material\": 0}]}");
    g.nodes.push_back("{\"name\": \"Cube\", \"mesh\": 0}");
    char colour[128];
    std::snprintf(colour, sizeof colour, "%.9g, %.9g, %.9g", double(COLOUR[0] / 255.0f), double(COLOUR[1] / 255.0f), double(COLOUR[2] / 255.0f));
    g.materials.push_back(std::string("{\"name\": \"Paint\", \"pbrMetallicRoughness\": {\"baseColorFactor\": [") + colour +
                          ", 1], \"metallicFactor\": 0, \"roughnessFactor\": 1, \"baseColorTexture\": {\"index\": 0}}, "
                          "\"emissiveFactor\": [" + colour + "]}");
    g.textures.push_back("{\"source\": 0}");
    if (picture_bytes.empty()) {
        g.images.push_back("{\"uri\": \"" + picture_uri + "\"}");
    } else {
        g.images.push_back("{\"bufferView\": " + std::to_string(g.view(picture_bytes)) + ", \"mimeType\": \"image/bmp\"}");
    }
    return g;
}

std::string cube_obj() {
    std::string text = "# the cube\nmtllib cube.mtl\no Cube\n";
    for (int i = 0; i < 8; i++) {
        char line[96];
        std::snprintf(line, sizeof line, "v %g %g %g\nvt %g %g\n", cx(i), cy(i), cz(i), cu(i), cv(i));
        text += line;
    }
    text += "usemtl Paint\n";
    // Negative (relative) indices: the 8 vertices are the last 8 read.
    for (const auto& t : TRIS)
        text += "f " + std::to_string(int(t[0]) - 8) + "/" + std::to_string(t[0] + 1) + " " + std::to_string(t[1] + 1) +
                "/" + std::to_string(t[1] + 1) + " " + std::to_string(t[2] + 1) + "/" + std::to_string(t[2] + 1) + "\n";
    return text;
}

std::string cube_mtl() {
    char text[256];
    std::snprintf(text, sizeof text, "newmtl Paint\nKa %.9g %.9g %.9g\nKd %.9g %.9g %.9g\nmap_Kd check.bmp\n",
                  double(COLOUR[0] / 255.0f), double(COLOUR[1] / 255.0f), double(COLOUR[2] / 255.0f), double(COLOUR[0] / 255.0f), double(COLOUR[1] / 255.0f),
                  double(COLOUR[2] / 255.0f));
    return text;
}

// A 64 x 64 24-bit BMP of four by four coloured squares.
std::string checker_bmp() {
    const int w = 64, h = 64, row = w * 3;
    std::string pixels;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const int cell = (x / 16) + 4 * (y / 16);
            pixels += char(40 + cell * 13);                   // blue
            pixels += char((cell & 1) ? 220 : 60);             // green
            pixels += char((cell & 2) ? 240 : 30 + cell * 7);  // red
        }
    return "BM" + u32(uint32_t(54 + pixels.size())) + u32(0) + u32(54) + u32(40) + u32(w) + u32(h) + u16(1) + u16(24) +
           u32(0) + u32(uint32_t(row * h)) + u32(2835) + u32(2835) + u32(0) + u32(0) + pixels;
}

enum Variant { AS_3DS, AS_GLB_ZIPPED, AS_GLB_EMBEDDED, AS_OBJ };

// One recorded frame: the cube turned, shaded on the left and textured on
// the right, lit by a white light.
Image cube_frame(Variant variant) {
    Production p;
    p.loading_section();
    p.font();
    std::string scene, maps;
    const std::string bmp = checker_bmp();
    switch (variant) {
        case AS_3DS:
            p.write("check.bmp", bmp);
            p.write("cube.3ds", cube_3ds("check.bmp"));
            scene = "cube.3ds";
            break;
        case AS_GLB_ZIPPED: {
            GltfBuilder g = cube_gltf("check.bmp", "");
            p.write("models/cube.bin", g.bin);
            p.write("models/check.bmp", bmp);
            p.write("models/cube.gltf", g.gltf_external("CUBE.bin"));
            p.zip_folder("models", "models.zip");
            scene = "models/cube.gltf";
            maps = "models/";
            break;
        }
        case AS_GLB_EMBEDDED:
            p.write("cube.glb", cube_gltf("", bmp).glb());
            scene = "cube.glb";
            break;
        case AS_OBJ:
            p.write("check.bmp", bmp);
            p.write("cube.obj", cube_obj());
            p.write("cube.mtl", cube_mtl());
            scene = "cube.obj";
            break;
    }
    p.write("cam.spl", "0 0 12 0 0 0 0 0 0 45 0.1 500\n");
    p.write("colours.spl", "0 0 0 1 1 1 0 0 0\n");
    p.write("direction.spl", "0.3 0.5 1\n");
    p.write("shaded.lay", "{\nmode shaded\ncolor 1 1 1 1\n}\n");
    p.write("texture.lay", "{\nmode texture\ncolor 1 1 1 1\n}\n");
    p.write("left.spl", "1 1 1 30 40 0 -3 0 0\n");
    p.write("right.spl", "1 1 1 30 40 0 3 0 0\n");
    std::string sections =
        "demo_end 0.2\nrecord 1\nrecord_fps 10\nsound 0\n"
        "[camera]\nstart 0\nend 10\nlayer 1\nparam 0\nspline cam.spl\n"
        "[light]\nstart 0\nend 10\nlayer 2\nparam 1\nspline colours.spl\nspline direction.spl\n";
    int layer = 3;
    for (const char* side : {"left", "right"}) {
        sections += "[objectMorph]\nstart 0\nend 10\nlayer " + std::to_string(layer++) + "\nparam 0 1\nstring " + scene +
                    "\nstring " + scene + "\nstring " + (side[0] == 'l' ? "shaded" : "texture") + ".lay\nstring " +
                    maps + "\nspline " + side + ".spl\n";
    }
    p.write("main.dsq", sections);
    RunResult r = p.run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    if (r.frames.empty()) {
        ADD_FAILURE() << "no frames";
        return Image{};
    }
    Image f = r.frame(r.frames.size() - 1);
    if (const char* folder = getenv("VANTOR_TEST_FRAMES"))
        harness::tga_write(std::string(folder) + "/scene_formats_" + std::to_string(variant) + ".tga", f, false);
    return f;
}

int colours_in(const Image& f, int x0, int y0, int x1, int y1) {
    std::set<uint32_t> seen;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            const harness::Rgba c = f.at(x, y);
            seen.insert(c.r << 16 | c.g << 8 | c.b);
        }
    return static_cast<int>(seen.size());
}

}  // namespace

TEST(SceneFormats, GltfAndObjCubesDrawLikeThe3dsCube) {
    const Image reference = cube_frame(AS_3DS);
    ASSERT_EQ(reference.width, 640);
    // The reference shows both cubes: lit shades on the left, the checker's
    // squares on the right, black around them.
    EXPECT_GE(colours_in(reference, 190, 250, 250, 300), 20);
    EXPECT_GE(colours_in(reference, 360, 190, 420, 240), 4);
    EXPECT_EQ(colours_in(reference, 0, 0, 40, 40), 1);
    const struct {
        Variant variant;
        const char* what;
    } variants[] = {{AS_GLB_ZIPPED, "gltf in a zip"}, {AS_GLB_EMBEDDED, "glb with its picture"}, {AS_OBJ, "obj"}};
    for (const auto& v : variants) {
        // The embedded variant has no picture file: its texture comes from the container.
        const Image f = cube_frame(v.variant);
        ASSERT_EQ(f.width, reference.width) << v.what;
        ASSERT_EQ(f.height, reference.height) << v.what;
        int different = 0;
        for (int y = 0; y < f.height; y++)
            for (int x = 0; x < f.width; x++) {
                const harness::Rgba a = f.at(x, y), b = reference.at(x, y);
                different += a.r != b.r || a.g != b.g || a.b != b.b;
            }
        EXPECT_EQ(different, 0) << v.what;
    }
}
