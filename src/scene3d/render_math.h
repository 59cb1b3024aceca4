// Pure arithmetic of the render modes: the texels of the normalisation cube
// map and the tangent-space light vectors of the bump mode. No GL here.
#pragma once

#include <cstdint>

struct Scene;

constexpr int NORMAL_CUBE_SIZE = 32;  // texels along a face edge
// Faces in GL order: +X, -X, +Y, -Y, +Z, -Z.
constexpr int NORMAL_CUBE_FACES = 6;

// Fills `rgb` (NORMAL_CUBE_SIZE * NORMAL_CUBE_SIZE * 3 bytes, rows first)
// with face `face`'s texels: each the unit direction through the texel centre,
// mapped to 0.5 n + 0.5 and scaled to bytes (truncated).
void normal_cube_face_texels(int face, uint8_t* rgb);

// Writes every vertex's light vector for a light at `camera` (world space)
// seen through the modelview `m` (column-major): L = R^T camera, with R the
// rotation part of m; d = L - position, normalised when not zero; the light
// vector = (d . tangent, d . binormal, d . normal).
void bump_light_vectors(Scene& scene, const float m[16], const float camera[3]);
