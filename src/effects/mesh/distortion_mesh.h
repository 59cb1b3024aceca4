// Mesh arithmetic of the distortion effects: grids of points whose texture
// coordinates or vertices bend a copy of the frame. Pure: no SDL, GL or engine
// state, so every formula can be checked without a window.
#pragma once

#include <cstdint>

// One point of a distortion mesh: texture s, t and vertex x, y.
struct MeshPoint {
    float s = 0, t = 0, x = 0, y = 0;
};

// ---------------------------------------------------------------------------
// efxSwirl: 40 x 40 points, point (i, j) at index i * 40 + j
// ---------------------------------------------------------------------------

constexpr int SWIRL_N = 40;

// Texture coordinates (i / 39 * u, j / 39 * v) of every point.
void swirl_texcoords(MeshPoint* mesh, float u, float v);
// Vertices for centre (cx, cy), radius r and twist strength `strength`:
// points closer than r to the centre turn by strength * (r - d) radians
// around it; the border stays pinned to the 0..1 square.
void swirl_vertices(MeshPoint* mesh, float cx, float cy, float r, float strength);

// ---------------------------------------------------------------------------
// efxRenderMesh: 21 x 21 points, point (i, j) at index i * 21 + j
// ---------------------------------------------------------------------------

constexpr int RENDER_MESH_N = 21;

// Vertices (i * 0.05, j * 0.05) with the outer ring pushed out to -0.05 and 1.05.
void render_mesh_vertices(MeshPoint* mesh);
// Texture coordinates of one frame for `mode` (0 to 8; any other mode leaves
// the picture as it is) at local time `time` (seconds) and tempo `bpm`,
// scaled to u x v. No coordinate is ever NaN where the mode's formula is
// undefined: mode 7 keeps b where its logarithm has no value.
void render_mesh_texcoords(MeshPoint* mesh, int mode, float time, float bpm, float u, float v);
// The unscaled (a', b') of one point.
void render_mesh_mode(int mode, int i, int j, double time, double bpm, double* a_out, double* b_out);

// ---------------------------------------------------------------------------
// efxRenderMesh2: 41 x 41 points, point (i, j) at index i * 41 + j
// ---------------------------------------------------------------------------

constexpr int RENDER_MESH2_N = 41;

// Vertices (j * 0.05 - 1, 1 - i * 0.05): i counts rows from the top.
void render_mesh2_vertices(MeshPoint* mesh);
// The polar inputs of a point: r = sqrt(x^2 + y^2) and p = arctan(y / x)
// (-pi/2..pi/2; +-pi/2 on the vertical axis, 0 at the centre).
void render_mesh2_polar(double x, double y, double* r, double* p);

// ---------------------------------------------------------------------------
// efxDeform: the control net of the Bezier surface
// ---------------------------------------------------------------------------

// Base control point (i, j), stored at index i * n + j, is
// (i * width / (n - 1), j * height / (n - 1), 0). `points` holds n * n * 3 floats.
void deform_base_points(float* points, int n, int width, int height);
// The index of the control point a spline's column and row channels name,
// or -1 when it lies outside the n x n grid (or is not a number).
int deform_point_index(float column, float row, int n);
