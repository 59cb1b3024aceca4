// Drawing a 100k-triangle scene in shaded mode at 640x480 (a hidden window;
// run under xvfb-run): the engine's path, which gathers the faces into vertex
// arrays, against one GL_POLYGON per face in immediate mode. Both end with
// glFinish, so a frame's time includes the rasterising.
#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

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
    SDL_Window* window = nullptr;
    std::unique_ptr<Scene> scene;
    MaterialLayer layer;
    bool ok = false;

    Context() {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
        window = SDL_CreateWindow("bench", 0, 0, 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window || !SDL_GL_CreateContext(window) || glewInit() != GLEW_OK) return;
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
        layer.mode = RENDER_SHADED;
        for (float& c : layer.color) c = 1;
        ok = true;
    }
};

Context& context() {
    static Context c;
    return c;
}

// The same pixels the old way: each face its own polygon, normals per corner.
void draw_shaded_immediate(const Scene& scene, const MaterialLayer& layer) {
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const float black[4] = {0, 0, 0, 1};
    const float colour[4] = {layer.color[0], layer.color[1], layer.color[2], 1};
    glLightfv(GL_LIGHT0, GL_AMBIENT, black);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, colour);
    glLightfv(GL_LIGHT0, GL_SPECULAR, colour);
    glShadeModel(GL_SMOOTH);
    const Material* last = nullptr;
    for (const SceneObject& o : scene.objects) {
        for (const Face& face : o.faces) {
            if (face.material && face.material != last) {
                const Material& m = *face.material;
                const float d[4] = {m.diffuse[0], m.diffuse[1], m.diffuse[2], 1 - m.transparency};
                glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, d);
                last = face.material;
            }
            glBegin(GL_POLYGON);
            for (int k = 0; k < face.corner_count; ++k) {
                const Vertex& v = o.vertices[face.corners[k].vertex];
                glNormal3fv(v.normal);
                glVertex3fv(v.pos);
            }
            glEnd();
        }
    }
    glShadeModel(GL_FLAT);
    glDisable(GL_LIGHT0);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
}

void frame(bool arrays) {
    Context& c = context();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (arrays) {
        scene_draw_layers(c.scene.get(), &c.layer, 0);
    } else {
        draw_shaded_immediate(*c.scene, c.layer);
    }
    glFinish();
}

void run(benchmark::State& state, bool arrays) {
    if (!context().ok) {
        state.SkipWithError("no GL context (run under xvfb-run)");
        return;
    }
    for (auto _ : state) frame(arrays);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["triangles"] = static_cast<double>(context().scene->objects[0].faces.size());
}

void BM_ShadedArrays(benchmark::State& state) { run(state, true); }
void BM_ShadedImmediate(benchmark::State& state) { run(state, false); }

}  // namespace

BENCHMARK(BM_ShadedArrays)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShadedImmediate)->Unit(benchmark::kMillisecond)->UseRealTime();
