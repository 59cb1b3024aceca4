// Mesh arithmetic of the distortion effects (no GL).
#include "effects/mesh/distortion_mesh.h"

#include <cmath>

namespace {
constexpr double PI = 3.14159265358979323846;
}

// 39 is SWIRL_N - 1, so indices 0 to 39 span 0 to 1 before scaling; with u 0.75 the last column
// samples s 0.75.
void swirl_texcoords(MeshPoint* mesh, float u, float v) {
    for (int i = 0; i < SWIRL_N; ++i) {
        for (int j = 0; j < SWIRL_N; ++j) {
            MeshPoint& m = mesh[i * SWIRL_N + j];
            m.s = static_cast<float>(i) / 39.0f * u;
            m.t = static_cast<float>(j) / 39.0f * v;
        }
    }
}

// x0 and y0 grow by repeated addition, so the last one may fall just short of 1; the border
// pinning below restores exact edges.
void swirl_vertices(MeshPoint* mesh, float cx, float cy, float r, float strength) {
    const float step = 1.0f / 39.0f;
    float x0 = 0.0f;
    for (int i = 0; i < SWIRL_N; ++i, x0 += step) {
        float y0 = 0.0f;
        for (int j = 0; j < SWIRL_N; ++j, y0 += step) {
            MeshPoint& m = mesh[i * SWIRL_N + j];
            const float dx = x0 - cx, dy = y0 - cy;
            const float d = std::sqrt(dx * dx + dy * dy);
            // The turn is largest at the centre and falls to 0 at d = r, so the twist meets the
            // still area without a seam; for r 0.5, strength 2 and d 0.25 the turn is 0.5 radians.
            if (d < r) {
                const float angle = std::atan2(dy, dx) + strength * (r - d);
                m.x = cx + d * std::cos(angle);
                m.y = cy + d * std::sin(angle);
            } else {
                m.x = x0;
                m.y = y0;
            }
            // Pinned after the swirl, so the mesh covers the whole square even when the circle
            // crosses the edge.
            if (i == 0) m.x = 0.0f;
            if (i == SWIRL_N - 1) m.x = 1.0f;
            if (j == 0) m.y = 0.0f;
            if (j == SWIRL_N - 1) m.y = 1.0f;
        }
    }
}

// A spacing of 0.05 puts index 20 at 1.0; the outer ring is then set to -0.05 and 1.05, beyond the
// 0..1 square.
void render_mesh_vertices(MeshPoint* mesh) {
    const int last = RENDER_MESH_N - 1;
    for (int i = 0; i < RENDER_MESH_N; ++i) {
        for (int j = 0; j < RENDER_MESH_N; ++j) {
            MeshPoint& m = mesh[i * RENDER_MESH_N + j];
            m.x = static_cast<float>(i) * 0.05f;
            m.y = static_cast<float>(j) * 0.05f;
            if (j == 0) m.y = -0.05f;
            if (j == last) m.y = 1.05f;
            if (i == 0) m.x = -0.05f;
            if (i == last) m.x = 1.05f;
        }
    }
}

void render_mesh_mode(int mode, int i, int j, double T, double B, double* a_out, double* b_out) {
    const int N = RENDER_MESH_N;
    // a and b are the undisturbed coordinates i / 20 and j / 20; o and q are products of the
    // indices used by modes 5, 7 and 8.
    const double a = i / 20.0, b = j / 20.0;
    const double o = static_cast<double>(i) * j, q = 21.0 * i * j;
    const double half = N * 0.5;  // 10.5
    double ra = a, rb = b;
    switch (mode) {
        // Mode 0 shifts every point by 0.01 in both directions.
        case 0:
            ra = a + 0.01;
            rb = b + 0.01;
            break;
        // Mode 1 spreads points from index 10.5: i 0 gives -0.0105 and i 20 gives 1.0095.
        case 1:
            ra = a + (i - half) * 0.001;
            rb = b + (j - half) * 0.001;
            break;
        // Mode 2 scales a by a cosine that is 1 where i + j = 21 and b by one that is 1 on the
        // diagonal i = j.
        case 2:
            ra = a * std::cos((i + j - 21) * 2 * PI / 100);
            rb = b * std::cos((i - j) * PI / 100);
            break;
        // Mode 3 turns around (0.5, 0.5), but the angles come from i and j separately, so it is
        // not a rigid rotation.
        case 3: {
            const int c = N / 2 - 1;  // 9
            const double w = a + (i - half) * 0.003 - 0.5, z = b + (j - half) * 0.003 - 0.5;
            ra = w * std::cos((i - c) * PI / 32) - z * std::sin((j - c) * PI / 32) + 0.5;
            rb = w * std::sin((j - c) * PI / 32) + z * std::cos((i - c) * PI / 32) + 0.5;
            break;
        }
        // Mode 4 turns each point around (0.5, 0.5) by an angle growing with its distance from the
        // grid centre: corner (0, 0) is 14.85 away and turns about 0.729 radians.
        case 4: {
            const double g = std::sqrt((i - half) * (i - half) + (j - half) * (j - half)) * PI / 64;
            ra = (a - 0.5) * std::cos(g) - (b - 0.5) * std::sin(g) + 0.5;
            rb = (a - 0.5) * std::sin(g) + (b - 0.5) * std::cos(g) + 0.5;
            break;
        }
        case 5: {
            // W is 100 at time 0 and grows with time times tempo.
            const double W = B * T / 120 + 100;
            ra = a + 0.02 * std::sin(W * q / PI);
            rb = b + 0.02 * std::tan(0.01 * o * W);
            break;
        }
        case 6: {
            // At 120 bpm, G reaches pi after one second.
            const double G = B * T * PI / 120;
            ra = a + 0.02 * std::sin(0.31415927 * i * std::sin(G));
            rb = b + 0.02 * std::cos(0.31415927 * j * std::cos(G));
            break;
        }
        case 7: {
            // The argument does not depend on i or j, so every point's b moves by the same amount.
            const double H = B * T / 120;
            ra = a + 0.001 * std::cos(q * (H + 100) / PI);
            // The logarithm has no value while its argument is not positive:
            // b stays as it is then.
            const double arg = std::sin(std::cos(std::tan(H)));
            // sin of a cosine never exceeds sin 1, about 0.84, so when the log is taken it is
            // negative and b only moves down.
            if (arg > 0 && std::isfinite(arg)) rb = b + 0.01 * std::log(arg);
            break;
        }
        // Mode 8 uses time alone, not tempo; o + 2 is at least 2, so its logarithm is always
        // defined.
        case 8:
            ra = a + 0.01 * std::cos(q * (T + 100) / PI);
            rb = b + 0.01 * std::cos(0.01 * (T + 100) * std::log(o + 2));
            break;
        // Any other mode keeps (a, b), which leaves the picture undisturbed.
        default:
            break;
    }
    *a_out = ra;
    *b_out = rb;
}

// Each point gets its own mode result, scaled by u and v and narrowed to float.
void render_mesh_texcoords(MeshPoint* mesh, int mode, float time, float bpm, float u, float v) {
    for (int i = 0; i < RENDER_MESH_N; ++i) {
        for (int j = 0; j < RENDER_MESH_N; ++j) {
            double a, b;
            render_mesh_mode(mode, i, j, time, bpm, &a, &b);
            MeshPoint& m = mesh[i * RENDER_MESH_N + j];
            m.s = static_cast<float>(a * u);
            m.t = static_cast<float>(b * v);
        }
    }
}

// x runs from -1 at j 0 to 1 at j 40 and y from 1 at the top row down to -1.
void render_mesh2_vertices(MeshPoint* mesh) {
    for (int i = 0; i < RENDER_MESH2_N; ++i) {
        for (int j = 0; j < RENDER_MESH2_N; ++j) {
            MeshPoint& m = mesh[i * RENDER_MESH2_N + j];
            m.x = static_cast<float>(j) * 0.05f - 1.0f;
            m.y = 1.0f - static_cast<float>(i) * 0.05f;
        }
    }
}

// arctan of the ratio, not atan2, so opposite points share an angle: (1, 1) and (-1, -1) both give
// pi/4.
void render_mesh2_polar(double x, double y, double* r, double* p) {
    *r = std::sqrt(x * x + y * y);
    // y / x is +-infinity on the vertical axis (arctan +-pi/2); only the
    // centre, 0 / 0, has no angle.
    *p = (x == 0 && y == 0) ? 0.0 : std::atan(y / x);
}

// With n below 2 the divisor n - 1 would be 0, so the points are left untouched; n 3 and width 640
// give x 0, 320 and 640.
void deform_base_points(float* points, int n, int width, int height) {
    if (n < 2) return;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            float* p = points + (i * n + j) * 3;
            p[0] = static_cast<float>(i * width) / static_cast<float>(n - 1);
            p[1] = static_cast<float>(j * height) / static_cast<float>(n - 1);
            p[2] = 0.0f;
        }
    }
}

// The float tests come before the cast so that it stays defined; values between -1 and 0 truncate
// to 0, so row -0.5 names row 0. With n 4, column 2.7 and row 1 give index 9, the layout
// deform_base_points uses.
int deform_point_index(float column, float row, int n) {
    if (!std::isfinite(column) || !std::isfinite(row)) return -1;
    if (column <= -1.0f || row <= -1.0f || column >= static_cast<float>(n) || row >= static_cast<float>(n)) return -1;
    const int c = static_cast<int>(column), r = static_cast<int>(row);  // truncated toward zero
    if (c < 0 || r < 0 || c >= n || r >= n) return -1;
    return c * n + r;
}
