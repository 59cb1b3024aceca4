// objectShader2's work per frame without drawing: the vertex pass and the
// corner pass of a formula over a 100 x 100 grid (10,000 vertices, 19,602
// triangles), then the normals. One iteration is one frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "scene3d/objects.h"
#include "scene3d/scene.h"

namespace {

// The grid as a prepared scene: vertices on z = 0, two triangles per cell,
// texture coordinates per vertex.
std::unique_ptr<Scene> grid(int side) {
    auto scene = std::make_unique<Scene>(static_cast<size_t>(side) * side * 200);
    SceneObject& o = scene->add_object();
    o.name = "grid";
    for (int j = 0; j < side; ++j) {
        for (int i = 0; i < side; ++i) {
            Vertex v{};
            // Maps column i from 0..side-1 onto -1..1, so side must be at least 2; with side 100,
            // i = 0 gives -1 and i = 99 gives 1.
            v.pos[0] = static_cast<float>(i) / (side - 1) * 2 - 1;
            v.pos[1] = static_cast<float>(j) / (side - 1) * 2 - 1;
            o.vertices.push_back(v);
        }
    }
    const int cells = (side - 1) * (side - 1);
    // Sized once for all six corners per cell (99 x 99 cells give 58,806), so the corner pointers
    // stored in faces below never move.
    o.corner_store.resize(static_cast<size_t>(cells) * 6);
    int c = 0;
    for (int j = 0; j + 1 < side; ++j) {
        for (int i = 0; i + 1 < side; ++i) {
            // a is the cell's corner, b its right neighbour, d the one a row up, e diagonal; at i
            // = j = 0 with side 100 these are 0, 1, 100, 101.
            const uint32_t a = j * side + i, b = a + 1, d = a + side, e = d + 1;
            const uint32_t tris[2][3] = {{a, b, e}, {a, e, d}};
            for (const auto& t : tris) {
                Face f;
                f.corner_count = 3;
                f.corners = &o.corner_store[c];
                for (int k = 0; k < 3; ++k) {
                    FaceCorner& fc = o.corner_store[c++];
                    fc.vertex = t[k];
                    fc.u = (o.vertices[t[k]].pos[0] + 1) / 2;
                    fc.v = (o.vertices[t[k]].pos[1] + 1) / 2;
                }
                o.faces.push_back(f);
            }
        }
    }
    scene_compute_normals(*scene);
    return scene;
}

void BM_ObjectShader2Frame(benchmark::State& state) {
    // reference keeps the rest positions the formula reads, while drawn is overwritten each frame
    // and gets its normals recomputed.
    auto reference = grid(100);
    auto drawn = grid(100);
    DeformFormula f;
    f.holder.text = "z=0.2*sin(t*3+x0*4)*cos(y0*4);u=u0+0.1*t;";
    deform_resolve(f, expr_holder_compile(&f.holder, nullptr) == EXPR_OK);
    if (!f.ready) {
        state.SkipWithError("formula did not compile");
        return;
    }
    // The formula's t is written through this pointer before each frame, advancing 0.02 per frame.
    double* t = expr_holder_variable(f.holder, "t", 0);
    double time = 0;
    for (auto _ : state) {
        *t = time;
        benchmark::DoNotOptimize(deform_scene(f, *reference, *drawn));
        scene_compute_normals(*drawn);
        time += 0.02;
    }
    // One evaluation per vertex plus one per triangle corner: 10,000 + 3 x 19,602 = 68,806 per
    // frame; kIsRate with kInvert turns the total into seconds per evaluation.
    const double evaluations = drawn->objects[0].vertex_count() + 3.0 * drawn->objects[0].face_count();
    state.counters["vertices"] = drawn->objects[0].vertex_count();
    state.counters["triangles"] = drawn->objects[0].face_count();
    state.counters["s_per_eval"] = benchmark::Counter(evaluations * static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_ObjectShader2Frame)->Unit(benchmark::kMillisecond);
