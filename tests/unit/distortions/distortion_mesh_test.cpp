// The distortion meshes: grids, the swirl, the nine wave modes, the polar
// inputs of the formula mesh and the deform control net.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/mesh/distortion_mesh.h"
#include "effects/mesh/mesh_formula.h"

namespace {

// Used only for the expected angles in the cases below.
constexpr double PI = 3.14159265358979323846;

// With radius 0, each vertex stays on the grid (x = i/39, y = j/39). Texture coordinates scale the
// same grid by the picture's extent, so i = 39 gives s = 0.625.
TEST(SwirlMesh, WithoutRadiusItIsTheGridAndTheBorderStaysPinned) {
    std::vector<MeshPoint> mesh(SWIRL_N * SWIRL_N);
    swirl_texcoords(mesh.data(), 0.625f, 0.5f);
    swirl_vertices(mesh.data(), 0.5f, 0.5f, 0.0f, 100.0f);
    for (int i = 0; i < SWIRL_N; ++i) {
        for (int j = 0; j < SWIRL_N; ++j) {
            const MeshPoint& m = mesh[i * SWIRL_N + j];
            EXPECT_NEAR(m.x, i / 39.0, 1e-6);
            EXPECT_NEAR(m.y, j / 39.0, 1e-6);
            EXPECT_FLOAT_EQ(m.s, static_cast<float>(i) / 39.0f * 0.625f);
            EXPECT_FLOAT_EQ(m.t, static_cast<float>(j) / 39.0f * 0.5f);
        }
    }
    // A swirl wider than the picture still leaves the edges on the square.
    swirl_vertices(mesh.data(), 0.5f, 0.5f, 2.0f, 3.0f);
    // Exact equality: the border rows and columns stay pinned even when the swirl radius of 2
    // covers the whole square.
    for (int k = 0; k < SWIRL_N; ++k) {
        EXPECT_EQ(mesh[k].x, 0.0f);                              // i = 0
        EXPECT_EQ(mesh[(SWIRL_N - 1) * SWIRL_N + k].x, 1.0f);    // i = 39
        EXPECT_EQ(mesh[k * SWIRL_N].y, 0.0f);                    // j = 0
        EXPECT_EQ(mesh[k * SWIRL_N + SWIRL_N - 1].y, 1.0f);      // j = 39
    }
}

TEST(SwirlMesh, PointsInsideTheRadiusTurnCounterClockwiseByStrengthTimesDepth) {
    std::vector<MeshPoint> mesh(SWIRL_N * SWIRL_N);
    const float cx = 0.5f, cy = 0.5f, r = 0.4f, strength = 2.0f;
    swirl_vertices(mesh.data(), cx, cy, r, strength);
    int turned = 0;
    for (int i = 1; i < SWIRL_N - 1; ++i) {
        for (int j = 1; j < SWIRL_N - 1; ++j) {
            const double x0 = i / 39.0, y0 = j / 39.0;
            const double d = std::hypot(x0 - cx, y0 - cy);
            const MeshPoint& m = mesh[i * SWIRL_N + j];
            // The distance to the centre never changes.
            EXPECT_NEAR(std::hypot(m.x - cx, m.y - cy), d, 1e-5);
            // Points within 1e-4 of the rim and 1e-3 of the centre are skipped, because there the
            // turn is near zero or the angle is ill-defined.
            if (d < r - 1e-4 && d > 1e-3) {
                double turn = std::atan2(m.y - cy, m.x - cx) - std::atan2(y0 - cy, x0 - cx);
                while (turn < 0) turn += 2 * PI;
                EXPECT_NEAR(turn, std::fmod(strength * (r - d), 2 * PI), 1e-4) << i << "," << j;
                turned++;
            } else if (d > r + 1e-4) {
                EXPECT_NEAR(m.x, x0, 1e-5);
                EXPECT_NEAR(m.y, y0, 1e-5);
            }
        }
    }
    // Guards against the loop checking too few points to mean anything.
    EXPECT_GT(turned, 600);
}

TEST(RenderMesh, VerticesFormTheGridWithItsRingPushedOut) {
    std::vector<MeshPoint> mesh(RENDER_MESH_N * RENDER_MESH_N);
    render_mesh_vertices(mesh.data());
    auto at = [&](int i, int j) { return mesh[i * RENDER_MESH_N + j]; };
    EXPECT_FLOAT_EQ(at(0, 0).x, -0.05f);
    EXPECT_FLOAT_EQ(at(0, 0).y, -0.05f);
    EXPECT_FLOAT_EQ(at(20, 20).x, 1.05f);
    EXPECT_FLOAT_EQ(at(20, 20).y, 1.05f);
    EXPECT_FLOAT_EQ(at(7, 13).x, 0.35f);
    EXPECT_FLOAT_EQ(at(7, 13).y, 0.65f);
    EXPECT_FLOAT_EQ(at(20, 13).x, 1.05f);
    EXPECT_FLOAT_EQ(at(7, 0).y, -0.05f);
}

// Each mode starts from the base a = i/20, b = j/20; for example, (4, 6) gives 0.2, 0.3. Mode 0
// adds 0.01 to both. Mode 9 and mode -1 return the base unchanged.
TEST(RenderMesh, ModesGiveTheirTableValues) {
    struct Case {
        int mode, i, j;
        double T, B, a, b;
    };
    // With B = 120 and T = 1.5, H is 1.5.
    const double H = 120 * 1.5 / 120;  // B * T / 120
    const Case cases[] = {
        {0, 4, 6, 0, 120, 0.21, 0.31},
        {1, 4, 6, 0, 120, 0.2 - 6.5 * 0.001, 0.3 - 4.5 * 0.001},
        {2, 4, 6, 0, 120, 0.2 * std::cos(-11 * 2 * PI / 100), 0.3 * std::cos(-2 * PI / 100)},
        {4, 10, 10, 0, 120, (0.0) * std::cos(std::sqrt(0.5) * PI / 64) - 0.0 + 0.5, 0.5},
        {6, 3, 5, 0.5, 120, 0.15 + 0.02 * std::sin(0.31415927 * 3 * std::sin(PI / 2)),
         0.25 + 0.02 * std::cos(0.31415927 * 5 * std::cos(PI / 2))},
        {7, 2, 3, 1.5, 120, 0.1 + 0.001 * std::cos(21.0 * 6 * (H + 100) / PI),
         0.15 + 0.01 * std::log(std::sin(std::cos(std::tan(H))))},
        {8, 2, 3, 2, 120, 0.1 + 0.01 * std::cos(126.0 * 102 / PI), 0.15 + 0.01 * std::cos(0.01 * 102 * std::log(8.0))},
        {9, 4, 6, 3, 120, 0.2, 0.3},
        {-1, 4, 6, 3, 120, 0.2, 0.3},
    };
    for (const Case& c : cases) {
        double a, b;
        render_mesh_mode(c.mode, c.i, c.j, c.T, c.B, &a, &b);
        EXPECT_NEAR(a, c.a, 1e-12) << c.mode;
        EXPECT_NEAR(b, c.b, 1e-12) << c.mode;
    }
    // Mode 3 turns about the integer centre 9.
    double a, b;
    // Grid point (9, 9) is the turning centre, so its offset w comes out the same on both axes.
    render_mesh_mode(3, 9, 9, 0, 120, &a, &b);
    const double w = 0.45 - 1.5 * 0.003 - 0.5;
    EXPECT_NEAR(a, w - w * 0 + 0.5, 1e-12);
    EXPECT_NEAR(b, w + 0.5, 1e-12);
}

TEST(RenderMesh, ModeSevenKeepsBWhereTheLogarithmIsUndefinedAndNoModeGivesNaN) {
    std::vector<MeshPoint> mesh(RENDER_MESH_N * RENDER_MESH_N);
    int kept = 0, moved = 0;
    for (int step = 0; step < 2000; ++step) {
        const double T = step * 0.013;
        // This is the logarithm's argument in mode 7. Where it is zero or negative, the log is
        // undefined and b must stay at j/20 = 0.4.
        const double arg = std::sin(std::cos(std::tan(120 * T / 120)));
        double a, b;
        render_mesh_mode(7, 5, 8, T, 120, &a, &b);
        ASSERT_TRUE(std::isfinite(a) && std::isfinite(b)) << T;
        if (arg > 0) {
            moved++;
        } else {
            EXPECT_EQ(b, 8 / 20.0) << T;
            kept++;
        }
    }
    // Both branches must occur often enough over the 2000 sampled times for the test to mean
    // anything.
    EXPECT_GT(kept, 100);
    EXPECT_GT(moved, 100);
    // Every mode, including 0 through 9, must give finite texture coordinates at the sampled
    // times.
    for (int mode = 0; mode <= 9; ++mode) {
        for (float T : {0.0f, 0.37f, 1.0f, 12.5f}) {
            render_mesh_texcoords(mesh.data(), mode, T, 133.0f, 0.625f, 0.9375f);
            for (const MeshPoint& m : mesh) ASSERT_TRUE(std::isfinite(m.s) && std::isfinite(m.t)) << mode;
        }
    }
}

// The grid has 41 points per side. x runs from -1 to 1 along each row, and the first row is the
// top, at y = 1.
TEST(RenderMesh2, VerticesRunRowsFromTheTopAndPolarInputsAreDefinedEverywhere) {
    std::vector<MeshPoint> mesh(RENDER_MESH2_N * RENDER_MESH2_N);
    render_mesh2_vertices(mesh.data());
    EXPECT_FLOAT_EQ(mesh[0].x, -1.0f);
    EXPECT_FLOAT_EQ(mesh[0].y, 1.0f);
    EXPECT_FLOAT_EQ(mesh[40].x, 1.0f);
    EXPECT_FLOAT_EQ(mesh[40 * 41].y, -1.0f);
    EXPECT_EQ(mesh[20 * 41 + 20].x, 0.0f);
    EXPECT_EQ(mesh[20 * 41 + 20].y, 0.0f);
    struct Case {
        double x, y, r, p;
    };
    // r is the distance from the origin and p behaves like atan(y/x), folding left-half points
    // into -π/2 to π/2. For example, (-1, 1) gives -π/4, x = 0 gives ±π/2, and the origin gives 0.
    const Case cases[] = {
        {1, 1, std::sqrt(2.0), PI / 4}, {-1, 1, std::sqrt(2.0), -PI / 4}, {0, 0.5, 0.5, PI / 2},
        {0, -0.5, 0.5, -PI / 2},        {0, 0, 0, 0},                      {-0.5, 0, 0.5, 0},
    };
    for (const Case& c : cases) {
        double r, p;
        render_mesh2_polar(c.x, c.y, &r, &p);
        EXPECT_NEAR(r, c.r, 1e-12);
        EXPECT_NEAR(p, c.p, 1e-12) << c.x << "," << c.y;
    }
}

// Each net point is three floats. The buffer is prefilled with -1 so that any unwritten value
// shows.
TEST(DeformNet, BasePointsSpanTheWindowAndSplinesNameOnlyPointsOfTheGrid) {
    std::vector<float> net(4 * 4 * 3, -1.0f);
    deform_base_points(net.data(), 4, 640, 480);
    // Point (i, j) sits at (i × 4 + j) × 3. i steps x by 640/3 and j steps y by 480/3, so (1, 2)
    // is at 213.3, 320.
    auto point = [&](int i, int j) { return &net[(i * 4 + j) * 3]; };
    EXPECT_FLOAT_EQ(point(0, 0)[0], 0.0f);
    EXPECT_FLOAT_EQ(point(3, 3)[0], 640.0f);
    EXPECT_FLOAT_EQ(point(3, 3)[1], 480.0f);
    EXPECT_FLOAT_EQ(point(1, 2)[0], 640.0f / 3);
    EXPECT_FLOAT_EQ(point(1, 2)[1], 320.0f);
    EXPECT_FLOAT_EQ(point(1, 2)[2], 0.0f);
    struct Case {
        float column, row;
        int want;
    };
    // The index is column × 4 + row after truncation toward zero: (2.9, 0.5) gives 8 and (-0.5, 1)
    // gives 1. Any coordinate outside the grid, NaN or infinite gives -1.
    const Case cases[] = {
        {0, 0, 0},       {1, 2, 6},        {3, 3, 15},     {2.9f, 0.5f, 8},  {-0.5f, 1, 1},
        {4, 0, -1},      {0, 4, -1},       {-1, 0, -1},    {1e9f, 0, -1},    {NAN, 1, -1},
        {1, INFINITY, -1}, {-3e9f, 2, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(deform_point_index(c.column, c.row, 4), c.want) << c.column << "," << c.row;
}

}  // namespace

namespace {

// The formula tests read t as 2.0 from this set.
const double ENGINE[EXPR_ENGINE_VAR_COUNT] = {2.0, 10, 0.5, 60, 640, 480, 1024, 512};

// Compiling may fail and leave compiled false. mesh_formula_prepare runs afterwards either way.
void compile(MeshFormula& f, const char* text) {
    f.holder.text = text;
    expr_holder_compile(&f.holder, nullptr);
    mesh_formula_prepare(f);
}

TEST(MeshFormula, SetsEveryPointFromItsInputsAndTheEngineVariables) {
    std::vector<MeshPoint> mesh(RENDER_MESH2_N * RENDER_MESH2_N);
    render_mesh2_vertices(mesh.data());
    MeshFormula f;
    // t is assigned by the formula, but every point starts from the engine's t.
    compile(f, "u=(x+1)/2; v=r+p+t; t=100;");
    ASSERT_TRUE(f.compiled);
    // The two scale arguments multiply the results: s = u × 0.5 and t = v × 2.0. The formula's own
    // t = 100 does not carry into the next point.
    EXPECT_EQ(mesh_formula_run(f, ENGINE, mesh.data(), static_cast<int>(mesh.size()), 0.5f, 2.0f), EXPR_OK);
    for (const MeshPoint& m : mesh) {
        double r, p;
        render_mesh2_polar(m.x, m.y, &r, &p);
        EXPECT_FLOAT_EQ(m.s, static_cast<float>((m.x + 1.0) / 2 * 0.5));
        EXPECT_FLOAT_EQ(m.t, static_cast<float>((r + p + 2.0) * 2.0));
    }
}

TEST(MeshFormula, UnsetResultsKeepTheirValueFailuresAreReportedAndUnparsedFormulasNeverRun) {
    std::vector<MeshPoint> mesh(4);
    mesh[0].x = 0.5f;
    mesh[1].x = -0.5f;
    mesh[2].x = 0.25f;
    mesh[3].x = 1.0f;
    MeshFormula f;
    // u is set only right of the centre; v never: left points keep the u of
    // the point before, and v stays 0.
    compile(f, "u=if(above(x,0),x,u);");
    ASSERT_TRUE(f.compiled);
    // u carries over from the point before, so mesh[1] (x = -0.5) keeps 0.5 from mesh[0].
    EXPECT_EQ(mesh_formula_run(f, ENGINE, mesh.data(), 4, 1.0f, 1.0f), EXPR_OK);
    EXPECT_FLOAT_EQ(mesh[0].s, 0.5f);
    EXPECT_FLOAT_EQ(mesh[1].s, 0.5f);
    EXPECT_FLOAT_EQ(mesh[2].s, 0.25f);
    EXPECT_FLOAT_EQ(mesh[3].t, 0.0f);

    MeshFormula failing;
    compile(failing, "u=1/(x-0.25);");
    // mesh[2] has x = 0.25, so the division fails and the run returns that error.
    EXPECT_EQ(mesh_formula_run(failing, ENGINE, mesh.data(), 4, 1.0f, 1.0f), EXPR_DIVISION_BY_ZERO);

    MeshFormula broken;
    compile(broken, "u=(;");
    EXPECT_FALSE(broken.compiled);
    mesh[0].s = 7.0f;
    // A formula that failed to compile still reports success and leaves every point untouched.
    EXPECT_EQ(mesh_formula_run(broken, ENGINE, mesh.data(), 4, 1.0f, 1.0f), EXPR_OK);
    EXPECT_EQ(mesh[0].s, 7.0f);
}

}  // namespace
