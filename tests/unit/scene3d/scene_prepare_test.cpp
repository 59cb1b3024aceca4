// Preparation (normals, tangents, transparent split) and the cache's name rule.
#include <gtest/gtest.h>

#include <cmath>

#include "scene_bytes.h"

namespace {

// One object with the given positions (file axes: 3DS turns (x, y, z) into
// (x, z, -y), so fixtures give (x, -z, y) to get (x, y, z)).
Bytes positions3ds(std::initializer_list<float> xyz) {
    Bytes p = le16(static_cast<uint32_t>(xyz.size() / 3));
    std::vector<float> v(xyz);
    for (size_t i = 0; i < v.size(); i += 3) p += lef(v[i]) + lef(-v[i + 2]) + lef(v[i + 1]);
    return chunk(0x4110, p);
}

std::unique_ptr<Scene> prepared(const Bytes& b) {
    auto s = scene_read(reinterpret_cast<const uint8_t*>(b.data()), b.size());
    if (s) {
        scene_compute_normals(*s);
        scene_split_transparent(*s);
    }
    return s;
}

void expect_vec(const float* v, float x, float y, float z) {
    EXPECT_NEAR(v[0], x, 1e-6);
    EXPECT_NEAR(v[1], y, 1e-6);
    EXPECT_NEAR(v[2], z, 1e-6);
}

TEST(ScenePrepare, RightTriangleAndSharedVertex) {
    // Face 0 lies in z = 0 (normal +z); face 1 in y = 0 (normal +y); vertex 0 is shared.
    Bytes mesh = positions3ds({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}) + faces3ds({0, 1, 2, 0, 3, 1});
    auto s = prepared(main3ds(object3ds("o", mesh)));
    const SceneObject& o = s->objects[0];
    expect_vec(o.faces[0].normal, 0, 0, 1);
    expect_vec(o.faces[1].normal, 0, 1, 0);
    expect_vec(o.vertices[0].normal, 0, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(o.vertices[0].weight, 0.5f);
    EXPECT_FLOAT_EQ(o.vertices[2].weight, 1.0f);
    expect_vec(o.vertices[2].normal, 0, 0, 1);
    // Without texture coordinates: no tangent space.
    expect_vec(o.vertices[0].tangent, 0, 0, 0);
    expect_vec(o.vertices[0].binormal, 0, 0, 0);
}

TEST(ScenePrepare, UnusedVerticesCollinearFacesAndRepeatedCalls) {
    Bytes mesh = positions3ds({0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0, 0, 5, 5, 5}) + faces3ds({0, 1, 2, 0, 1, 3});
    auto s = prepared(main3ds(object3ds("o", mesh)));
    SceneObject& o = s->objects[0];
    expect_vec(o.faces[1].normal, 0, 0, 0);  // collinear: zero normal, adds nothing
    expect_vec(o.vertices[3].normal, 0, 0, 0);
    EXPECT_EQ(o.vertices[3].weight, 0);
    expect_vec(o.vertices[0].normal, 0, 0, 1);
    EXPECT_EQ(o.vertices[4].weight, 0);
    float before[3];
    std::copy(o.vertices[0].normal, o.vertices[0].normal + 3, before);
    scene_compute_normals(*s);
    scene_compute_normals(*s);
    expect_vec(o.vertices[0].normal, before[0], before[1], before[2]);
    EXPECT_FLOAT_EQ(o.vertices[0].weight, 1.0f);
}

TEST(ScenePrepare, QuadGetsNormalButNoTangents) {
    Bytes body = lwo_chunk("LAYR", "") + pnts({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}) + pols({{0, 1, 2, 3}}) +
                 lwo_chunk("VMAP", Bytes("TXUV", 4) + be16(2) + s0("uv") + vx(0) + bef(0) + bef(0) + vx(1) +
                                       bef(1) + bef(0) + vx(2) + bef(1) + bef(1) + vx(3) + bef(0) + bef(1));
    auto s = prepared(lwo_form(body));
    const SceneObject& o = s->objects[0];
    expect_vec(o.faces[0].normal, 0, 0, 1);
    for (int i = 0; i < 4; i++) {
        expect_vec(o.vertices[i].normal, 0, 0, 1);
        expect_vec(o.vertices[i].tangent, 0, 0, 0);
    }
}

TEST(ScenePrepare, TangentsLastFaceWinsAndDegenerateMappingKeeps) {
    // Face 0: u along +x, v along +y. Face 1 shares vertices 0 and 2 and maps
    // u along -x: its vertices end with its tangent. Face 2 has all three UVs
    // equal: vertex 4, used only there, keeps the zero it was reset to.
    Bytes mesh = positions3ds({0, 0, 0, 1, 0, 0, 0, 1, 0, -1, 0, 0, 3, 3, 0}) +
                 faces3ds({0, 1, 2, 0, 2, 3, 0, 4, 2}) + uvs3ds({0, 0, 1, 0, 0, 1, 1, 0, 0, 0});
    auto s = prepared(main3ds(object3ds("o", mesh)));
    const SceneObject& o = s->objects[0];
    expect_vec(o.vertices[1].tangent, 1, 0, 0);
    expect_vec(o.vertices[1].binormal, 0, 1, 0);
    // Face 1: e1 = (0,1,0) with du1 = 0, dv1 = 1; e2 = (-1,0,0) with du2 = 1, dv2 = 0.
    expect_vec(o.vertices[0].tangent, -1, 0, 0);
    expect_vec(o.vertices[3].tangent, -1, 0, 0);
    expect_vec(o.vertices[2].binormal, 0, 1, 0);
    expect_vec(o.vertices[4].tangent, 0, 0, 0);
}

TEST(ScenePrepare, TangentDeterminantThreshold) {
    // det = du1 * dv2 with dv2 = 1: above 1e-5 gives a tangent, at 1e-6 none.
    for (float du : {2e-5f, 1e-6f}) {
        Bytes mesh = positions3ds({0, 0, 0, 1, 0, 0, 0, 1, 0}) + faces3ds({0, 1, 2}) + uvs3ds({0, 0, du, 0, 0, 1});
        auto s = prepared(main3ds(object3ds("o", mesh)));
        const float* t = s->objects[0].vertices[0].tangent;
        if (du > 1e-5f)
            expect_vec(t, 1, 0, 0);
        else
            expect_vec(t, 0, 0, 0);
    }
}

TEST(ScenePrepare, TransparentFacesSplitInOrder) {
    // Ten faces; faces 3 and 7 use the half-transparent material, 5 the opaque
    // one, the rest none.
    Bytes mesh = positions3ds({0, 0, 0, 1, 0, 0, 0, 1, 0}) +
                 faces3ds({0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2},
                          facemat3ds("glass", {3, 7}) + facemat3ds("stone", {5}));
    Bytes mats = material3ds("glass", chunk(0xA050, chunk(0x0030, le16(50)))) + material3ds("stone");
    Bytes plain = object3ds("plain", positions3ds({0, 0, 0, 1, 0, 0, 0, 1, 0}) + faces3ds({0, 1, 2}, facemat3ds("stone", {0})));
    auto s = prepared(main3ds(mats + object3ds("o", mesh) + plain));
    const SceneObject& o = s->objects[0];
    ASSERT_EQ(o.face_count(), 8);
    ASSERT_EQ(o.transparent_face_count(), 2);
    EXPECT_EQ(s->transparent_object_count, 1);
    EXPECT_EQ(o.faces[4].material->name, "stone");  // old face 5, after 0, 1, 2 and 4
    EXPECT_EQ(o.faces[3].material, nullptr);
    EXPECT_EQ(o.transparent_faces[0].material->name, "glass");
    EXPECT_EQ(s->objects[1].face_count(), 1);
    EXPECT_EQ(s->objects[1].transparent_face_count(), 0);
    // Normals computed again still see the transparent faces' vertices.
    scene_compute_normals(*s);
    EXPECT_FLOAT_EQ(o.vertices[0].weight, 0.1f);
}

TEST(SceneCacheRule, CaseInsensitiveWholeNamesAndSixtyFourEntries) {
    SceneCache cache;
    Scene a, b;
    EXPECT_TRUE(cache.add("Data/Ship.3DS", &a));
    EXPECT_EQ(cache.find("data/ship.3ds"), &a);
    EXPECT_EQ(cache.find("data/ship.3d"), nullptr);
    EXPECT_EQ(cache.find("data/ship.3dsx"), nullptr);
    EXPECT_TRUE(cache.add("DATA/SHIP.3DS", &b));
    EXPECT_EQ(cache.find("data/Ship.3ds"), &a);  // insertion order: the first entry wins
    for (int i = 2; i < SCENE_CACHE_SIZE; i++) EXPECT_TRUE(cache.add(("s" + std::to_string(i)).c_str(), &b));
    EXPECT_EQ(cache.count(), 64);
    EXPECT_FALSE(cache.add("one more", &a));
    EXPECT_EQ(cache.count(), 64);
    EXPECT_EQ(cache.find("one more"), nullptr);
}

}  // namespace

// A scene that goes leaves its blocks to the next scene of about their size,
// and a small scene never takes a big block. (Under AddressSanitizer every
// array is its own heap allocation and no blocks exist.)
TEST(SceneMemory, FreedBlocksGoToTheNextSceneOfTheirSize) {
    const size_t odd = (size_t(1) << 20) + 7 * 4096;  // a size no other test asks for
    char* first;
    {
        SceneMemory a(odd);
        first = static_cast<char*>(a.allocate(1000, 16));
        if (a.held_bytes() == 0) GTEST_SKIP() << "checked build: no blocks";
        EXPECT_EQ(a.held_bytes(), odd);
        std::memset(first, 0x5A, 1000);
    }
    {
        SceneMemory b(odd);
        char* again = static_cast<char*>(b.allocate(1000, 16));
        EXPECT_EQ(again, first);
        EXPECT_EQ(again[999], 0x5A);  // the very block, not a new mapping at the same place
        EXPECT_EQ(b.held_bytes(), odd);
    }
    {
        SceneMemory big(size_t(8) << 20);
        big.allocate(1000, 16);
    }
    SceneMemory small(size_t(64) << 10);
    small.allocate(1000, 16);
    EXPECT_LE(small.held_bytes(), odd);
}

// A scene read into blocks another scene wrote all over is the same scene.
TEST(SceneMemory, SceneInKeptBlocksEqualsFreshOne) {
    const Bytes file = main3ds(object3ds("quad", positions3ds({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}) +
                                                     uvs3ds({0, 0, 1, 0, 0, 1, 1, 1}) +
                                                     faces3ds({0, 1, 2, 1, 3, 2})));
    auto read = [&] { return scene_from_bytes(reinterpret_cast<const uint8_t*>(file.data()), file.size()); };
    auto fresh = read();
    ASSERT_TRUE(fresh);
    std::vector<Vertex> want(fresh->objects[0].vertices.begin(), fresh->objects[0].vertices.end());
    fresh.reset();
    for (int round = 0; round < 3; ++round) {
        auto again = read();
        ASSERT_TRUE(again);
        ASSERT_EQ(again->objects[0].vertices.size(), want.size());
        EXPECT_EQ(std::memcmp(again->objects[0].vertices.data(), want.data(), want.size() * sizeof(Vertex)), 0);
        // Scribble over the arrays before they go back.
        std::memset(again->objects[0].vertices.data(), 0x7F, want.size() * sizeof(Vertex));
    }
}
