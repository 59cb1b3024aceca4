// The normalisation cube map's texels and the bump mode's light vectors.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scene3d/render_math.h"
#include "scene3d/scene.h"

TEST(NormalCubeMap, TexelsOfEveryFace) {
    struct Texel {
        int row, column;
        int rgb[3];
    };
    struct Face {
        int face;
        std::vector<Texel> texels;
    } faces[] = {
        {0, {{0, 0, {202, 200, 200}}, {31, 31, {202, 54, 54}}, {16, 15, {254, 123, 131}}, {0, 31, {202, 200, 54}}, {20, 3, {225, 99, 204}}}},
        {1, {{0, 0, {52, 200, 54}}, {31, 31, {52, 54, 200}}, {16, 15, {0, 123, 123}}, {0, 31, {52, 200, 200}}, {20, 3, {29, 99, 50}}}},
        {2, {{0, 0, {54, 202, 54}}, {31, 31, {200, 202, 200}}, {16, 15, {123, 254, 131}}, {0, 31, {200, 202, 54}}, {20, 3, {50, 225, 155}}}},
        {3, {{0, 0, {54, 52, 200}}, {31, 31, {200, 52, 54}}, {16, 15, {123, 0, 123}}, {0, 31, {200, 52, 200}}, {20, 3, {50, 29, 99}}}},
        {4, {{0, 0, {54, 200, 202}}, {31, 31, {200, 54, 202}}, {16, 15, {123, 123, 254}}, {0, 31, {200, 200, 202}}, {20, 3, {50, 99, 225}}}},
        {5, {{0, 0, {200, 200, 52}}, {31, 31, {54, 54, 52}}, {16, 15, {131, 123, 0}}, {0, 31, {54, 200, 52}}, {20, 3, {204, 99, 29}}}},
    };
    std::vector<uint8_t> rgb(NORMAL_CUBE_SIZE * NORMAL_CUBE_SIZE * 3);
    for (const Face& f : faces) {
        normal_cube_face_texels(f.face, rgb.data());
        for (const Texel& t : f.texels) {
            const uint8_t* p = &rgb[(t.row * NORMAL_CUBE_SIZE + t.column) * 3];
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(p[k], t.rgb[k]) << "face " << f.face << " texel " << t.row << "," << t.column << " byte " << k;
            }
        }
        // Every texel decodes to a unit vector.
        for (int i = 0; i < NORMAL_CUBE_SIZE * NORMAL_CUBE_SIZE; ++i) {
            double length = 0;
            for (int k = 0; k < 3; ++k) {
                const double c = (rgb[i * 3 + k] + 0.5) / 255.0 * 2 - 1;
                length += c * c;
            }
            EXPECT_NEAR(std::sqrt(length), 1.0, 0.02) << "face " << f.face << " texel " << i;
        }
    }
}

TEST(BumpLight, VectorsInTangentSpace) {
    Scene scene;
    scene.objects.emplace_back();
    SceneObject& o = scene.objects.back();
    o.vertices.resize(3);
    for (Vertex& v : o.vertices) {
        v = Vertex{};
        v.tangent[0] = 1;   // tangent x, binormal y, normal z
        v.binormal[1] = 1;
        v.normal[2] = 1;
    }
    o.vertices[1].pos[2] = 10;   // at the light: d = 0 stays 0
    o.vertices[2].pos[0] = 3;
    // A modelview turning 90 degrees about z (x -> y) and translating: the
    // translation does not count, the light goes back through R^T.
    const float m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1};
    const float camera_in_view[3] = {0, 0, 10};
    bump_light_vectors(scene, m, camera_in_view);
    EXPECT_FLOAT_EQ(o.vertices[0].light[2], 1.0f);
    EXPECT_FLOAT_EQ(o.vertices[0].light[0], 0.0f);
    for (float c : o.vertices[1].light) EXPECT_EQ(c, 0.0f);
    EXPECT_FLOAT_EQ(o.vertices[2].light[0], -3 / std::sqrt(109.0f));
    EXPECT_FLOAT_EQ(o.vertices[2].light[2], 10 / std::sqrt(109.0f));

    // R^T applied: a camera at (0, 5, 0) in the view is at (5, 0, 0) in the object.
    const float camera_y[3] = {0, 5, 0};
    bump_light_vectors(scene, m, camera_y);
    EXPECT_FLOAT_EQ(o.vertices[0].light[0], 1.0f);
    EXPECT_FLOAT_EQ(o.vertices[0].light[1], 0.0f);
}
