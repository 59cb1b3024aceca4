// Drawing a 100k-triangle scene at 640x480 (the engine's window; run under
// xvfb-run) through scene_draw_layers: the engine's array path against its
// immediate-mode reference (one GL_POLYGON per face), that reference compiled
// into a display list once, and the driver's own floor for the same triangles.
// Every frame ends with glFinish, so its time includes the rasterising; the
// counters are described in gl_frame_bench.h.
#include <cmath>
#include <memory>
#include <vector>

#include "gl_frame_bench.h"
#include "scene3d/scene3d.h"

namespace {

constexpr int GRID = 224;  // 224 x 224 quads: 100352 triangles

// A wavy sheet filling the view, one material, normals prepared.
std::unique_ptr<Scene> make_sheet() {
    auto scene = std::make_unique<Scene>();
    scene->kind = SCENE_3DS;
    scene->materials.push_back(std::make_unique<Material>());
    const Material* material = scene->materials[0].get();
    scene->objects.emplace_back();
    SceneObject& o = scene->objects.back();
    o.name = "sheet";
    for (int j = 0; j <= GRID; ++j) {
        for (int i = 0; i <= GRID; ++i) {
            Vertex v{};
            v.pos[0] = -1.2f + 2.4f * i / GRID;
            v.pos[1] = -0.8f + 1.6f * j / GRID;
            v.pos[2] = 0.05f * std::sin(i * 0.2f) * std::cos(j * 0.15f);
            o.vertices.push_back(v);
        }
    }
    o.corner_store.resize(static_cast<size_t>(GRID) * GRID * 6);
    o.faces.resize(static_cast<size_t>(GRID) * GRID * 2);
    size_t c = 0, f = 0;
    for (int j = 0; j < GRID; ++j) {
        for (int i = 0; i < GRID; ++i) {
            const uint32_t a = j * (GRID + 1) + i, b = a + 1, d = a + GRID + 1, e = d + 1;
            const uint32_t tris[2][3] = {{a, b, e}, {a, e, d}};
            for (const auto& t : tris) {
                Face& face = o.faces[f++];
                face.corner_count = 3;
                face.corners = &o.corner_store[c];
                face.material = material;
                for (uint32_t k : t) o.corner_store[c++] = FaceCorner{k, 0, 0};
            }
        }
    }
    scene_compute_normals(*scene);
    return scene;
}

struct Context {
    std::unique_ptr<Scene> scene;
    MaterialLayer layer;
    bool ok = false;

    Context() {
        if (!gl_bench::open_window("Vantor render modes benchmark")) return;
        glViewport(0, 0, 640, 480);
        glEnable(GL_DEPTH_TEST);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-0.0577 * 4 / 3, 0.0577 * 4 / 3, -0.0577, 0.0577, 0.1, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0, 0, -1.6f);
        const float direction[4] = {0.3f, 0.5f, 1, 0};
        glLightfv(GL_LIGHT0, GL_POSITION, direction);
        scene = make_sheet();
        for (float& c : layer.color) c = 1;
        // The first frames of a process run several times slower while the
        // driver's memory grows (whichever path draws them): drawn here, so
        // that no benchmark's figures depend on running first.
        layer.mode = RENDER_SHADED;
        for (SceneDrawPath path : {SCENE_DRAW_IMMEDIATE, SCENE_DRAW_ARRAYS}) {
            scene_draw_path_set(path);
            for (int i = 0; i < 10; ++i) {
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                scene_draw_layers(scene.get(), &layer, 0);
                glFinish();
            }
        }
        scene_draw_path_set(SCENE_DRAW_ARRAYS);
        ok = true;
    }
};

Context& context() {
    static Context c;
    return c;
}

void run(benchmark::State& state, RenderMode mode, SceneDrawPath path, bool display_list = false,
         bool moving = false) {
    Context& c = context();
    if (!c.ok) {
        state.SkipWithError("no GL context (run under xvfb-run)");
        return;
    }
    c.layer.mode = mode;
    scene_draw_path_set(path);
    GLuint list = 0;
    if (display_list) {
        // The layer compiled once, as a display list rebuilt only when the
        // vertices change would be.
        list = glGenLists(1);
        glNewList(list, GL_COMPILE);
        scene_draw_layers(c.scene.get(), &c.layer, 0);
        glEndList();
    }
    float& z = c.scene->objects[0].vertices[0].pos[2];
    const float z0 = z;
    long long frame = 0;
    gl_bench::run_frames(state, [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // A vertex that moves every frame: the arrays are made again each time.
        if (moving) z = z0 + 1e-3f * static_cast<float>(++frame % 2);
        if (list)
            glCallList(list);
        else
            scene_draw_layers(c.scene.get(), &c.layer, 0);
    });
    z = z0;
    if (list) glDeleteLists(list, 1);
    scene_draw_path_set(SCENE_DRAW_ARRAYS);
    state.counters["triangles"] = static_cast<double>(c.scene->objects[0].faces.size());
}

// What the driver needs for the triangles alone: the same faces from an
// indexed buffer object, positions only, no lighting, depth test or blending,
// one flat colour. No render mode can cost less.
void BM_TrianglesFloor(benchmark::State& state) {
    Context& c = context();
    if (!c.ok) {
        state.SkipWithError("no GL context (run under xvfb-run)");
        return;
    }
    const SceneObject& o = c.scene->objects[0];
    std::vector<uint32_t> indices;
    for (const Face& f : o.faces) {
        for (int k : {1, 2, 0}) indices.push_back(f.corners[k].vertex);
    }
    GLuint buffers[2];
    glGenBuffersARB(2, buffers);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffers[0]);
    glBufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(o.vertices.size() * sizeof(Vertex)),
                    o.vertices.data(), GL_STATIC_DRAW_ARB);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, buffers[1]);
    glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(indices.size() * sizeof(uint32_t)),
                    indices.data(), GL_STATIC_DRAW_ARB);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), nullptr);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glColor3f(1, 0.5f, 0);
    gl_bench::run_frames(state, [&] {
        glClear(GL_COLOR_BUFFER_BIT);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, nullptr);
    });
    glEnable(GL_DEPTH_TEST);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    glDeleteBuffersARB(2, buffers);
    state.counters["triangles"] = static_cast<double>(o.faces.size());
}

// An empty pass: the frame cleared and nothing drawn.
void BM_Clear(benchmark::State& state) { run(state, static_cast<RenderMode>(0), SCENE_DRAW_ARRAYS); }
void BM_ShadedArrays(benchmark::State& state) { run(state, RENDER_SHADED, SCENE_DRAW_ARRAYS); }
void BM_ShadedArraysMoving(benchmark::State& state) { run(state, RENDER_SHADED, SCENE_DRAW_ARRAYS, false, true); }
void BM_ShadedImmediate(benchmark::State& state) { run(state, RENDER_SHADED, SCENE_DRAW_IMMEDIATE); }
void BM_ShadedDisplayList(benchmark::State& state) { run(state, RENDER_SHADED, SCENE_DRAW_IMMEDIATE, true); }
void BM_FlatArrays(benchmark::State& state) { run(state, RENDER_FLAT, SCENE_DRAW_ARRAYS); }
void BM_FlatImmediate(benchmark::State& state) { run(state, RENDER_FLAT, SCENE_DRAW_IMMEDIATE); }
void BM_ColorArrays(benchmark::State& state) { run(state, RENDER_COLOR, SCENE_DRAW_ARRAYS); }

}  // namespace

BENCHMARK(BM_Clear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShadedArrays)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShadedArraysMoving)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShadedImmediate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShadedDisplayList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlatArrays)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlatImmediate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColorArrays)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TrianglesFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
