// efxRenderMesh2's formula work for one frame: the deformation formula run at
// all 1681 points of the 41 x 41 mesh, the way the section runs it (variables
// resolved to their addresses once, the engine variables stored before every
// point). The formula is the mesh_deform workload:
//   u=(x+1)/2+0.02*sin(t*3+r*10); v=(y+1)/2+0.02*cos(t*2+p*8);
// Target: at most 0.2 ms a frame. Before timing, the texture coordinates of
// one frame are checked against the same arithmetic written in C++.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "effects/mesh/mesh_formula.h"

namespace {

constexpr int POINTS = RENDER_MESH2_N * RENDER_MESH2_N;
constexpr float SU = 0.625f, SV = 0.9375f;

void engine_of_frame(int f, double (&e)[EXPR_ENGINE_VAR_COUNT]) {
    const double t = 1.25 + (f % 600) / 60.0;
    const double values[EXPR_ENGINE_VAR_COUNT] = {t, 10, 0.5 + 0.5 * std::sin(7 * t), 60, 640, 480, 512, 512};
    for (int k = 0; k < EXPR_ENGINE_VAR_COUNT; ++k) e[k] = values[k];
}

bool prepare(MeshFormula& f) {
    f.holder.text = "u=(x+1)/2+0.02*sin(t*3+r*10); v=(y+1)/2+0.02*cos(t*2+p*8);";
    expr_holder_compile(&f.holder, nullptr);
    mesh_formula_prepare(f);
    return f.compiled;
}

bool check(MeshFormula& f, std::vector<MeshPoint>& mesh) {
    double e[EXPR_ENGINE_VAR_COUNT];
    engine_of_frame(0, e);
    if (mesh_formula_run(f, e, mesh.data(), POINTS, SU, SV) != EXPR_OK) return false;
    for (const MeshPoint& m : mesh) {
        double r, p;
        render_mesh2_polar(m.x, m.y, &r, &p);
        const double u = (m.x + 1.0) / 2 + 0.02 * std::sin(e[0] * 3 + r * 10);
        const double v = (m.y + 1.0) / 2 + 0.02 * std::cos(e[0] * 2 + p * 8);
        if (std::fabs(m.s - static_cast<float>(u * SU)) > 1e-6f || std::fabs(m.t - static_cast<float>(v * SV)) > 1e-6f) {
            return false;
        }
    }
    return true;
}

void BM_RenderMesh2Deformation(benchmark::State& state) {
    MeshFormula f;
    std::vector<MeshPoint> mesh(POINTS);
    render_mesh2_vertices(mesh.data());
    if (!prepare(f) || !check(f, mesh)) {
        state.SkipWithError("the formula's results differ from the C++ arithmetic");
        return;
    }
    int frame = 0;
    double e[EXPR_ENGINE_VAR_COUNT];
    for (auto _ : state) {
        engine_of_frame(frame++, e);
        mesh_formula_run(f, e, mesh.data(), POINTS, SU, SV);
        benchmark::DoNotOptimize(mesh.data());
        benchmark::ClobberMemory();
    }
    state.counters["points"] = POINTS;
    state.counters["per_point_ns"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * POINTS, benchmark::Counter::kIsRate |
                                                                              benchmark::Counter::kInvert);
}
BENCHMARK(BM_RenderMesh2Deformation)->Unit(benchmark::kMicrosecond);

}  // namespace
