// The normalisation cube map's texels and the bump mode's light vectors.
#include "scene3d/render_math.h"

#include <cmath>

#include "scene3d/scene.h"

void normal_cube_face_texels(int face, uint8_t* rgb) {
    const float half = NORMAL_CUBE_SIZE / 2.0f;
    for (int i = 0; i < NORMAL_CUBE_SIZE; ++i) {
        for (int j = 0; j < NORMAL_CUBE_SIZE; ++j) {
            // For a 32-texel face, a and b run over -15.5..15.5 while the face's own axis is fixed
            // at ±16.
            const float a = i + 0.5f - half, b = j + 0.5f - half;
            float d[3];
            switch (face) {
                // Each case follows GL's cube map face orientation, building the face's direction
                // from row a and column b with the signs GL expects.
                case 0: d[0] = half; d[1] = -a; d[2] = -b; break;
                case 1: d[0] = -half; d[1] = -a; d[2] = b; break;
                case 2: d[0] = b; d[1] = half; d[2] = a; break;
                case 3: d[0] = b; d[1] = -half; d[2] = -a; break;
                case 4: d[0] = b; d[1] = -a; d[2] = half; break;
                default: d[0] = -b; d[1] = -a; d[2] = -half; break;
            }
            const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            uint8_t* texel = rgb + (i * NORMAL_CUBE_SIZE + j) * 3;
            for (int k = 0; k < 3; ++k) {
                // Each component maps from -1..1 to 0..255 and is truncated, so a component of 0
                // becomes 127.
                texel[k] = static_cast<uint8_t>((0.5f * (d[k] / length) + 0.5f) * 255.0f);
            }
        }
    }
}

void bump_light_vectors(Scene& scene, const float m[16], const float camera[3]) {
    // Column-major: R's row r is (m[r], m[r + 4], m[r + 8]); R^T c takes the
    // columns of R, which are m[4k .. 4k + 2].
    float light[3];
    for (int k = 0; k < 3; ++k) {
        light[k] = m[4 * k] * camera[0] + m[4 * k + 1] * camera[1] + m[4 * k + 2] * camera[2];
    }
    for (SceneObject& object : scene.objects) {
        for (Vertex& v : object.vertices) {
            float d[3] = {light[0] - v.pos[0], light[1] - v.pos[1], light[2] - v.pos[2]};
            const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            // A vertex exactly at the light keeps a zero direction, which gives a zero light
            // vector.
            if (length != 0) {
                for (float& c : d) c /= length;
            }
            // Projecting onto the vertex's tangent, binormal and normal yields the tangent-space
            // vector that draw_bump sends to texture unit 1.
            v.light[0] = d[0] * v.tangent[0] + d[1] * v.tangent[1] + d[2] * v.tangent[2];
            v.light[1] = d[0] * v.binormal[0] + d[1] * v.binormal[1] + d[2] * v.binormal[2];
            v.light[2] = d[0] * v.normal[0] + d[1] * v.normal[1] + d[2] * v.normal[2];
        }
    }
}
