// Real scene files (tests/data/scenes, see SOURCES.md there): object, vertex
// and face counts as a plain chunk walk finds them, a few material facts, and
// damaged files that load partially or are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "scene_bytes.h"

namespace {

// Reads the whole file from the VANTOR_SCENE_DATA folder in binary mode; a file that cannot be
// opened fails the check and gives empty bytes, which are still passed on.
Bytes file_bytes(const std::string& name) {
    std::ifstream in(std::string(VANTOR_SCENE_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Uses scene_from_bytes rather than a per-format reader, so the kind checked in each fact also
// tests which reader the bytes select.
std::unique_ptr<Scene> load(const std::string& name) {
    Bytes b = file_bytes(name);
    return scene_from_bytes(reinterpret_cast<const uint8_t*>(b.data()), b.size());
}

struct Totals {
    int vertices = 0, faces = 0, uv_entries = 0, uv_sets = 0, transparent = 0;
};

Totals totals(const Scene& s) {
    Totals t;
    for (const SceneObject& o : s.objects) {
        t.vertices += o.vertex_count();
        // Adds the opaque and transparent face lists together, so a file's face count does not
        // depend on which of its materials are transparent.
        t.faces += o.face_count() + o.transparent_face_count();
        t.transparent += o.transparent_face_count();
        t.uv_sets += o.texcoord_set_count();
        // Counts entries over every texcoord set, so an object with two sets of 8 entries adds 16.
        for (const TexCoordSet& set : o.texcoord_sets) t.uv_entries += static_cast<int>(set.entries.size());
    }
    return t;
}

// Returns the first material whose name matches exactly, or null if none does.
const Material* material_named(const Scene& s, const char* name) {
    for (const auto& m : s.materials)
        if (m->name == name) return m.get();
    return nullptr;
}

struct FileFacts {
    const char* file;
    int kind;
    // Vertices and faces are compared for every file; these other fields are skipped when they are
    // negative.
    int objects, vertices, faces, uv_entries, materials;  // -1: not checked
};

TEST(SceneFiles, CountsMatchTheChunkWalk) {
    const FileFacts facts[] = {
        {"test1.3ds", SCENE_3DS, 9, 288, 108, 288, 3},
        {"cubes_with_alpha.3DS", SCENE_3DS, 5, 130, 60, 130, 5},
        {"cubes_with_alpha_mainlen.3DS", SCENE_3DS, 5, 130, 60, 130, 5},
        {"fels.3ds", SCENE_3DS, 1, 386, 768, 0, 1},
        {"CameraRollAnimWithChildObject.3ds", SCENE_3DS, 3, 52, 24, -1, 0},
        {"jeep1.3ds", SCENE_3DS, 7, 1948, 2032, 1948, 1},
        {"mar_rifle.3ds", SCENE_3DS, 1, 421, 572, 421, 1},
        {"gl-14.3ds", SCENE_3DS, 23, 2584, 1204, 2032, 15},
        {"pickup1.3ds", SCENE_3DS, 9, 706, 280, 702, 4},
        {"house1.3ds", SCENE_3DS, 4, 86, 48, 78, 2},
        {"cratejump.3ds", SCENE_3DS, 1, 174, 340, 0, 3},
        {"track.3ds", SCENE_3DS, 9, 264, 480, -1, 3},
        {"go_button.3ds", SCENE_3DS, 1, 140, 256, -1, 5},
        {"abs.3ds", SCENE_3DS, 1, 302, 600, -1, 1},
        {"glmark2_cube.3ds", SCENE_3DS, 1, 20, 12, 20, 1},
        {"room.3ds", SCENE_3DS, 4, 116, 156, 116, 1},
        {"hierarchy.lwo", SCENE_LWO2, 4, 290, 306, -1, 3},
        {"box_2vc_1unused.lwo", SCENE_LWO2, 1, 218, 195, -1, 1},
        {"box_2uv_1unused.lwo", SCENE_LWO2, 1, 8, 6, -1, 1},
        {"UglyVertexColors.lwo", SCENE_LWO2, -1, 1628, 1735, -1, 3},
        {"transparency.lwo", SCENE_LWO2, -1, 274, 294, -1, 1},
        {"transparency_formlen.lwo", SCENE_LWO2, -1, 274, 294, -1, 1},
        {"uvtest.lwo", SCENE_LWO2, -1, 64, 16, -1, 16},
        {"boxuv.lwo", SCENE_LWO2, -1, 24, 6, -1, -1},
        {"earth_uv_cylindrical_y.lwo", SCENE_LWO2, -1, 266, 288, -1, 1},
        {"ModoExport_vertNormals.lwo", SCENE_LWO2, -1, 266, 288, -1, 1},
        {"concave_polygon.lwo", SCENE_LWO2, -1, 64, 1, -1, -1},
        {"rifle.lwo", SCENE_LWO2, -1, 337, 572, -1, 1},
        {"Subdivision.lwo", SCENE_LWO2, -1, 26, 0, -1, -1},
    };
    // SCOPED_TRACE puts the file name on each failure; ASSERT_NE ends the whole test at the first
    // file that does not load, because the checks after it need the scene.
    for (const FileFacts& f : facts) {
        SCOPED_TRACE(f.file);
        auto s = load(f.file);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->kind, f.kind);
        Totals t = totals(*s);
        EXPECT_EQ(t.vertices, f.vertices);
        EXPECT_EQ(t.faces, f.faces);
        // The streamed value shows the actual count when the comparison fails.
        EXPECT_TRUE(f.objects < 0 || s->object_count() == f.objects) << s->object_count();
        EXPECT_TRUE(f.uv_entries < 0 || t.uv_entries == f.uv_entries) << t.uv_entries;
        EXPECT_TRUE(f.materials < 0 || s->material_count() == f.materials) << s->material_count();
    }
}

TEST(SceneFiles, RefusedFiles) {
    // Each of these must give null, not an empty scene.
    for (const char* name : {"empty.3ds", "empty.lwo", "lwob_ConcavePolygon.lwo"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(load(name), nullptr);
    }
}

TEST(SceneFiles, DamagedFilesLoadWhatIsThere) {
    // A truncated file keeps what was read before the cut: the first three objects in their order
    // and all three materials.
    auto t = load("test1_truncated.3ds");
    ASSERT_NE(t, nullptr);
    ASSERT_GE(t->object_count(), 3);
    EXPECT_EQ(t->objects[0].name, "Box01");
    EXPECT_EQ(t->objects[1].name, "Box02");
    EXPECT_EQ(t->objects[2].name, "Box04");
    EXPECT_EQ(t->material_count(), 3);
    int faces = 0;
    // Only the opaque faces of the first three objects are summed; they must come to 36.
    for (int i = 0; i < 3; i++) faces += t->objects[i].face_count();
    EXPECT_EQ(faces, 36);

    // A bad length field must still leave the one object with its full 386 vertices.
    auto f = load("fels_badlen.3ds");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->object_count(), 1);
    EXPECT_EQ(f->objects[0].vertex_count(), 386);

    auto h = load("hierarchy_truncated.lwo");
    ASSERT_NE(h, nullptr);
    ASSERT_GE(h->object_count(), 2);
    EXPECT_EQ(h->objects[0].vertex_count(), 8);
    EXPECT_EQ(h->objects[0].face_count(), 6);
    EXPECT_EQ(h->objects[1].vertex_count(), 266);
    // The truncated LWO keeps its first objects but none of its materials.
    EXPECT_EQ(h->material_count(), 0);

    auto b = load("box_2uv_1unused_badlen.lwo");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->object_count(), 1);
    EXPECT_EQ(b->objects[0].vertex_count(), 8);
    EXPECT_EQ(b->objects[0].face_count(), 6);
    // At least two sets are required, so extra sets read from the damaged tail still pass.
    EXPECT_GE(b->objects[0].texcoord_set_count(), 2);
}

TEST(SceneFiles, MaterialsAndMapsAsWritten) {
    auto test1 = load("test1.3ds");
    int textured = 0;
    // has_value() counts as 0 or 1, so textured is the number of materials that have a map file.
    for (const auto& m : test1->materials) textured += m->map_file.has_value();
    EXPECT_EQ(textured, 3);

    auto gl14 = load("gl-14.3ds");
    int two_sided = 0;
    for (const auto& m : gl14->materials) two_sided += m->two_sided;
    EXPECT_EQ(two_sided, 12);

    auto cubes = load("cubes_with_alpha.3DS");
    const Material* glass = material_named(*cubes, "Transparent");
    ASSERT_NE(glass, nullptr);
    EXPECT_FLOAT_EQ(glass->transparency, 0.17f);
    EXPECT_EQ(cubes->transparent_object_count, 1);

    auto crate = load("cratejump.3ds");
    EXPECT_EQ(totals(*crate).transparent, 16);  // the "glass" group, transparency 50 %
    EXPECT_FLOAT_EQ(material_named(*crate, "glass")->transparency, 0.5f);

    auto abs = load("abs.3ds");
    // The shininess and transparency here are checked within 1e-6, not compared exactly.
    EXPECT_NEAR(abs->materials[0]->shininess, 0.92f, 1e-6);
    EXPECT_NEAR(abs->materials[0]->transparency, 0.11f, 1e-6);

    auto cube = load("glmark2_cube.3ds");
    ASSERT_TRUE(cube->materials[0]->map_file.has_value());
    EXPECT_EQ(*cube->materials[0]->map_file, "crate-base.b");

    auto room = load("room.3ds");
    // The name keeps its leading space exactly as it is written in the file.
    EXPECT_EQ(room->materials[0]->name, " -- default --");

    auto box = load("box_2vc_1unused.lwo");
    ASSERT_TRUE(box->materials[0]->map_file.has_value());
    EXPECT_EQ(*box->materials[0]->map_file, "white.bmp");
    EXPECT_TRUE(box->objects[0].unsupported_map);  // the vertex colour maps
    EXPECT_EQ(box->objects[0].texcoord_set_count(), 4);

    auto rifle = load("rifle.lwo");  // its image block names clip 0
    ASSERT_TRUE(rifle->materials[0]->map_file.has_value());
    EXPECT_EQ(*rifle->materials[0]->map_file, "../../3DS/m_rifl.bmp");
    EXPECT_EQ(rifle->objects[0].texcoord_set_count(), 2);

    auto patches = load("Subdivision.lwo");
    // This file's facts expect 0 faces; the flag records that its polygons were left out.
    EXPECT_TRUE(patches->objects[0].unsupported_polygons);
}

TEST(SceneFiles, PreparedNormalsAreFinite) {
    for (const char* name : {"jeep1.3ds", "hierarchy.lwo", "UglyVertexColors.lwo"}) {
        SCOPED_TRACE(name);
        auto s = load(name);
        int unit = 0, total = 0;
        for (const SceneObject& o : s->objects)
            for (const Face& f : o.faces) {
                // len is the squared length of the face normal, so no square root is taken;
                // isfinite rejects both NaN and infinity.
                float len = f.normal[0] * f.normal[0] + f.normal[1] * f.normal[1] + f.normal[2] * f.normal[2];
                ASSERT_TRUE(std::isfinite(len));
                // Counts a normal as unit when its squared length is within 1e-4 of 1.
                unit += std::fabs(len - 1) < 1e-4f;
                total++;
            }
        // More than nine tenths must be unit length: with 1000 faces, total * 9 / 10 is 900, so at
        // least 901 are needed.
        EXPECT_GT(unit, total * 9 / 10);
    }
}

}  // namespace
