// 3DS reader on byte fixtures built here.
#include <gtest/gtest.h>

#include "scene_bytes.h"

namespace {

// Three corners of a right triangle in the z = 0 plane, written out one by one in the
// texture-coordinate test below.
const float TRI[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};

// Empty input and a lone chunk whose id is not the main one both give null, so the reader checks
// the first id before reading anything else.
TEST(Scene3ds, RefusesWhatIsNotAMainChunk) {
    EXPECT_EQ(read3ds(""), nullptr);
    EXPECT_EQ(read3ds(chunk(0x3D3D, "")), nullptr);
    // A damaged 3DS file whose first id is wrong is not read as 3DS.
    Bytes good = main3ds(object3ds("a", vertices3ds({1, 2, 3})));
    Bytes bad = good;
    // Only the id's second byte changes; the length and the nested data stay the same. The
    // expected null shows the id alone decides whether the file is read.
    bad[1] = 0x4E;
    EXPECT_NE(read3ds(good), nullptr);
    EXPECT_EQ(read3ds(bad), nullptr);
}

TEST(Scene3ds, AxisChangeAndObjectFields) {
    // The vertex test expects stored (x, y, z) to come out as (x, z, -y): (1, 2, 3) becomes (1, 3,
    // -2) and (-4, 5, 6) becomes (-4, 6, -5). The chunk holding the single byte 9 is expected to
    // set mesh_colour to 9.
    auto s = read3ds(main3ds(object3ds("Box01", vertices3ds({1, 2, 3, -4, 5, 6}) + chunk(0x4165, "\x09"))));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, SCENE_3DS);
    ASSERT_EQ(s->object_count(), 1);
    const SceneObject& o = s->objects[0];
    EXPECT_EQ(o.name, "Box01");
    EXPECT_EQ(o.mesh_colour, 9);
    ASSERT_EQ(o.vertex_count(), 2);
    EXPECT_EQ(o.vertices[0].pos[0], 1);
    EXPECT_EQ(o.vertices[0].pos[1], 3);
    EXPECT_EQ(o.vertices[0].pos[2], -2);
    EXPECT_EQ(o.vertices[1].pos[0], -4);
    EXPECT_EQ(o.vertices[1].pos[1], 6);
    EXPECT_EQ(o.vertices[1].pos[2], -5);
    // The reader does not compute normals or light vectors, so they stay at zero.
    EXPECT_EQ(o.vertices[1].normal[0], 0);
    EXPECT_EQ(o.vertices[1].light[2], 0);
}

TEST(Scene3ds, CameraObjectHasNoGeometryAndSecondListsReplaceFirst) {
    // An object whose only nested chunk is not geometry still adds an object, with no vertices and
    // no faces.
    Bytes camera = chunk(0x4000, cstr("Camera01") + chunk(0x4700, Bytes(32, '\x01')));
    // Two vertex lists and two face lists in one object: only the later ones are kept, so the
    // object has 4 vertices starting at (5, 5, 5) and 2 faces.
    Bytes mesh = vertices3ds({0, 0, 0, 1, 0, 0, 0, 0, 1}) + faces3ds({0, 1, 2}) + vertices3ds({5, 5, 5, 0, 0, 0, 1, 1, 1, 2, 2, 2}) +
                 faces3ds({0, 1, 2, 1, 2, 3});
    auto s = read3ds(main3ds(camera + object3ds("m", mesh)));
    ASSERT_EQ(s->object_count(), 2);
    EXPECT_EQ(s->objects[0].name, "Camera01");
    EXPECT_EQ(s->objects[0].vertex_count(), 0);
    EXPECT_EQ(s->objects[0].face_count(), 0);
    EXPECT_EQ(s->objects[1].vertex_count(), 4);
    ASSERT_EQ(s->objects[1].face_count(), 2);
    EXPECT_EQ(s->objects[1].faces[1].corners[2].vertex, 3u);
    EXPECT_EQ(s->objects[1].faces[1].flags, 7);
    EXPECT_EQ(s->objects[1].faces[1].corner_count, 3);
    EXPECT_EQ(s->objects[1].vertices[0].pos[0], 5);
}

struct ColourCase {
    const char* what;
    Bytes nested;
    float r, g, b;
};

TEST(Scene3ds, ColourChunks) {
    // Byte colours are scaled by 1/255, so 0x80 = 128 gives about 0.502. Float colours are kept as
    // they are, even 2, with no clamping. The gamma forms read the same way, and when several
    // colour chunks are nested the last one sets the value.
    const ColourCase cases[] = {
        {"24-bit", chunk(0x0011, Bytes("\xFF\x80\x00", 3)), 1.0f, 128 * 0.003921569f, 0},
        {"gamma 24-bit", chunk(0x0012, Bytes("\x00\x00\xFF", 3)), 0, 0, 1.0f},
        {"float", chunk(0x0010, lef(0.25f) + lef(0.5f) + lef(2)), 0.25f, 0.5f, 2},
        {"gamma float", chunk(0x0013, lef(0.1f) + lef(0.2f) + lef(0.3f)), 0.1f, 0.2f, 0.3f},
        {"last wins", chunk(0x0010, lef(0.25f) + lef(0.5f) + lef(2)) + chunk(0x0011, Bytes("\x00\xFF\x00", 3)), 0, 1, 0},
        {"unknown only gives black", chunk(0x0099, "abc"), 0, 0, 0},
        {"empty gives black", "", 0, 0, 0},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The same nested bytes go into both colour chunks, so diffuse and ambient must match,
        // while specular, which is never given, stays at 0.
        auto s = read3ds(main3ds(material3ds("m", chunk(0xA020, c.nested) + chunk(0xA010, c.nested))));
        ASSERT_EQ(s->material_count(), 1);
        const Material& m = *s->materials[0];
        EXPECT_FLOAT_EQ(m.diffuse[0], c.r);
        EXPECT_FLOAT_EQ(m.diffuse[1], c.g);
        EXPECT_FLOAT_EQ(m.diffuse[2], c.b);
        EXPECT_FLOAT_EQ(m.ambient[1], c.g);
        EXPECT_EQ(m.specular[0], 0);
    }
}

struct PercentCase {
    const char* what;
    Bytes nested;
    float value;
};

TEST(Scene3ds, PercentageChunks) {
    // An integer percentage is divided by 100, so 17 gives 0.17, and a float is kept as it is. The
    // last recognised chunk wins, and a nested id the reader does not know leaves 0.
    const PercentCase cases[] = {
        {"integer 100", chunk(0x0030, le16(100)), 1.0f},
        {"integer 50", chunk(0x0030, le16(50)), 0.5f},
        {"float", chunk(0x0031, lef(0.25f)), 0.25f},
        {"last wins", chunk(0x0031, lef(0.25f)) + chunk(0x0030, le16(17)), 0.17f},
        {"none recognised", chunk(0x0032, le16(50)), 0},
    };
    for (const PercentCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The same percentage bytes are given to three material chunks, and each one must fill its
        // own field with the same value.
        auto s = read3ds(main3ds(material3ds("m", chunk(0xA040, c.nested) + chunk(0xA041, c.nested) +
                                                      chunk(0xA050, c.nested))));
        const Material& m = *s->materials[0];
        EXPECT_FLOAT_EQ(m.shininess, c.value);
        EXPECT_FLOAT_EQ(m.shininess_strength, c.value);
        EXPECT_FLOAT_EQ(m.transparency, c.value);
    }
}

TEST(Scene3ds, MaterialDefaultsAndMapFields) {
    // A map block with a file name, tiling flags, both scales, both offsets and a rotation; each
    // one lands in its own map_ field.
    Bytes map = chunk(0xA200, chunk(0xA300, cstr("GL-14_C2.TGA")) + chunk(0xA351, le16(0x10)) +
                                  chunk(0xA354, lef(2)) + chunk(0xA356, lef(3)) + chunk(0xA358, lef(0.5f)) +
                                  chunk(0xA35A, lef(0.25f)) + chunk(0xA35C, lef(45)));
    // A second kind of map block with another file name; the test expects map_file to keep the
    // first name.
    Bytes other_map = chunk(0xA204, chunk(0xA300, cstr("SPEC.TGA")));
    auto s = read3ds(main3ds(material3ds("plain") + material3ds("tex", map + other_map + chunk(0xA081, ""))));
    ASSERT_EQ(s->material_count(), 2);
    // Materials are listed in reverse order of reading, so the later-defined material comes first.
    const Material& tex = *s->materials[0];  // newest first
    const Material& plain = *s->materials[1];
    EXPECT_EQ(tex.name, "tex");
    ASSERT_TRUE(tex.map_file.has_value());
    EXPECT_EQ(*tex.map_file, "GL-14_C2.TGA");
    // A material with a map file name gets texture 1, and one without a map gets 0.
    EXPECT_EQ(tex.texture, 1);
    EXPECT_TRUE(tex.two_sided);
    EXPECT_EQ(tex.map_tiling, 0x10);
    EXPECT_EQ(tex.map_u_scale, 2);
    EXPECT_EQ(tex.map_v_scale, 3);
    EXPECT_EQ(tex.map_u_offset, 0.5f);
    EXPECT_EQ(tex.map_v_offset, 0.25f);
    EXPECT_EQ(tex.map_rotation, 45);

    EXPECT_EQ(plain.name, "plain");
    EXPECT_FALSE(plain.map_file.has_value());
    EXPECT_EQ(plain.texture, 0);
    EXPECT_FALSE(plain.two_sided);
    // A material with no sub-chunks keeps the reader's defaults: diffuse 0.7, ambient 0, shininess
    // 1, u scale 1, transparency 0 and no map.
    EXPECT_FLOAT_EQ(plain.diffuse[0], 0.7f);
    EXPECT_EQ(plain.ambient[0], 0);
    EXPECT_EQ(plain.shininess, 1.0f);
    EXPECT_EQ(plain.map_u_scale, 1.0f);
    EXPECT_EQ(plain.transparency, 0);
}

TEST(Scene3ds, FaceMaterialsMetByTheObjectWalk) {
    // Two materials named alike (the newer wins), a smoothing-group chunk and
    // a material nobody defined, all nested in the face list.
    Bytes nested = facemat3ds("RED", {0, 2}) + chunk(0x4150, le32(1) + le32(1) + le32(1)) +
                   facemat3ds("nothing", {1}) + facemat3ds("blue", {1, 9});
    Bytes mesh = vertices3ds({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}) + faces3ds({0, 1, 2, 1, 3, 2, 0, 2, 3}, nested) +
                 chunk(0x4165, "\x05");
    Bytes mats = material3ds("red", chunk(0xA050, chunk(0x0030, le16(10)))) + material3ds("Red") + material3ds("blue");
    auto s = read3ds(main3ds(mats + object3ds("o", mesh)));
    const SceneObject& o = s->objects[0];
    ASSERT_EQ(o.face_count(), 3);
    ASSERT_NE(o.faces[0].material, nullptr);
    EXPECT_EQ(o.faces[0].material->name, "Red");
    EXPECT_EQ(o.faces[2].material, o.faces[0].material);
    ASSERT_NE(o.faces[1].material, nullptr);
    EXPECT_EQ(o.faces[1].material->name, "blue");
    // The walk went on after the face list's nested chunks.
    EXPECT_EQ(o.mesh_colour, 5);
    EXPECT_EQ(o.faces[0].surface_tag, 0);
}

TEST(Scene3ds, UnknownMaterialNameLeavesFacesWithout) {
    // A name with no matching material leaves the face's material null rather than linking some
    // other material.
    Bytes mesh = vertices3ds({0, 0, 0, 1, 0, 0, 0, 1, 0}) + faces3ds({0, 1, 2}, facemat3ds("ghost", {0}));
    auto s = read3ds(main3ds(material3ds("red") + object3ds("o", mesh)));
    EXPECT_EQ(s->objects[0].faces[0].material, nullptr);
}

TEST(Scene3ds, TwoTextureCoordinateChunksTheSecondWins) {
    Bytes mesh = vertices3ds({TRI[0], TRI[1], TRI[2], TRI[3], TRI[4], TRI[5], TRI[6], TRI[7], TRI[8]}) +
                 faces3ds({0, 1, 2}) + uvs3ds({0, 0, 1, 0, 0, 1}) + uvs3ds({0.5f, 0.25f, 0.75f, 0.125f, 1, 1});
    auto s = read3ds(main3ds(object3ds("o", mesh)));
    const SceneObject& o = s->objects[0];
    // Both coordinate sets are stored, newest first, but the face corners take their u and v from
    // the later set.
    EXPECT_EQ(o.texcoord_set_count(), 2);
    const FaceCorner* c = o.faces[0].corners;
    EXPECT_EQ(c[0].u, 0.5f);
    EXPECT_EQ(c[0].v, 0.25f);
    EXPECT_EQ(c[1].u, 0.75f);
    EXPECT_EQ(c[1].v, 0.125f);
    EXPECT_EQ(c[2].u, 1);
    EXPECT_EQ(o.texcoord_sets[0].entries[0].u, 0.5f);  // newest first
    EXPECT_EQ(o.texcoord_sets[1].entries[1].u, 1);
}

// Face 1 is dropped, so the old face 2 moves to index 1, and the entry 2 in the face-material list
// still reaches it.
TEST(Scene3ds, OutOfRangeIndicesAreIgnored) {
    // Face 1 uses vertex 7 of 4: dropped. The UV set covers only vertices 0
    // and 1: vertex 2's corner keeps (0, 0). The face-material entry 40 is past
    // the face count.
    Bytes mesh = vertices3ds({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}) +
                 faces3ds({0, 1, 2, 0, 7, 2, 1, 3, 2}, facemat3ds("m", {40, 2})) + uvs3ds({0.5f, 0.5f, 0.25f, 0.25f});
    auto s = read3ds(main3ds(material3ds("m") + object3ds("o", mesh)));
    const SceneObject& o = s->objects[0];
    ASSERT_EQ(o.face_count(), 2);
    EXPECT_EQ(o.faces[0].material, nullptr);
    EXPECT_NE(o.faces[1].material, nullptr);  // was face 2
    EXPECT_EQ(o.faces[1].corners[1].vertex, 3u);
    // Corner 1 uses vertex 1, which the UV set covers, so it reads 0.25.
    EXPECT_EQ(o.faces[0].corners[1].u, 0.25f);
    EXPECT_EQ(o.faces[0].corners[2].u, 0);
    EXPECT_EQ(o.faces[0].corners[2].v, 0);
}

TEST(Scene3ds, LongNamesAreCutAndFullyConsumed) {
    // A 300-character name ending in 'y' is cut to 255 'x' characters. The rest of the name is
    // still skipped, so the vertex chunk after it is read.
    std::string long_name(300, 'x');
    long_name[299] = 'y';
    auto s = read3ds(main3ds(object3ds(long_name, vertices3ds({1, 2, 3}))));
    ASSERT_EQ(s->object_count(), 1);
    EXPECT_EQ(s->objects[0].name, std::string(255, 'x'));
    EXPECT_EQ(s->objects[0].vertex_count(), 1);
}

TEST(Scene3ds, DamagedLengthsEndTheWalk) {
    // A chunk of length 2 inside the object: the object's walk ends there, the
    // editor walk carries on with the next object.
    Bytes bad = le16(0x4165) + le32(2);
    Bytes broken = chunk(0x4000, cstr("a") + vertices3ds({1, 1, 1}) + bad);
    auto s = read3ds(main3ds(broken + object3ds("b", vertices3ds({2, 2, 2}))));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->object_count(), 2);
    EXPECT_EQ(s->objects[0].vertex_count(), 1);
    EXPECT_EQ(s->objects[1].name, "b");

    // Counts beyond the chunk or the data: only the records that are there.
    Bytes over = le16(0x4110) + le32(6 + 2 + 24) + le16(1000) + lef(1) + lef(2) + lef(3) + lef(4) + lef(5) + lef(6);
    auto t = read3ds(chunk(0x4D4D, chunk(0x4000, cstr("c") + over)));
    ASSERT_EQ(t->object_count(), 1);
    EXPECT_EQ(t->objects[0].vertex_count(), 2);
    Bytes cut = main3ds(object3ds("d", vertices3ds({1, 2, 3, 4, 5, 6, 7, 8, 9})));
    // Removing 5 bytes leaves 31 of the 36 vertex bytes, so the two whole vertices (24 bytes) are
    // read and the cut third one is not.
    cut.resize(cut.size() - 5);
    auto u = read3ds(cut);
    ASSERT_EQ(u->object_count(), 1);
    EXPECT_EQ(u->objects[0].vertex_count(), 2);

    // Main length far past the data: everything there is read.
    Bytes whole = main3ds(object3ds("e", vertices3ds({1, 2, 3})));
    Bytes longer = whole;
    // Bytes 2 to 5 hold the main chunk's length; setting it to 2^30 makes the reader go only as
    // far as the data actually reaches.
    longer.replace(2, 4, le32(1u << 30));
    EXPECT_EQ(read3ds(longer)->objects[0].vertex_count(), 1);
}

}  // namespace
