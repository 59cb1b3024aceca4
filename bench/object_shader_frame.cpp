// Frames per second of objectShader at 640x480: a positioning scene of 200
// vertices (a 20 x 10 grid), a copy of a 200-triangle object at each, every
// copy placed by its own formula evaluation, drawn flat with a layer script.
// Needs a display (run under xvfb-run); the counters are described in
// gl_frame_bench.h. The scenes and the layer script are written into a
// temporary folder that becomes the data folder.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "gl_frame_bench.h"
#include "scene3d/camera.h"

namespace {

std::string le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }
std::string lef(float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    return le32(v);
}
std::string chunk(unsigned id, const std::string& payload) {
    return le16(id) + le32(static_cast<uint32_t>(6 + payload.size())) + payload;
}

// One object of a 3DS file from engine-axis vertices and triangles.
std::string scene_3ds(const std::vector<float>& xyz, const std::vector<unsigned>& tris) {
    std::string v = le16(static_cast<unsigned>(xyz.size() / 3));
    for (size_t i = 0; i + 2 < xyz.size(); i += 3) v += lef(xyz[i]) + lef(-xyz[i + 2]) + lef(xyz[i + 1]);
    std::string mesh = chunk(0x4110, v);
    if (!tris.empty()) {
        std::string f = le16(static_cast<unsigned>(tris.size() / 3));
        for (size_t i = 0; i < tris.size(); ++i) {
            f += le16(tris[i]);
            if (i % 3 == 2) f += le16(0);
        }
        mesh += chunk(0x4120, f);
    }
    return chunk(0x4D4D, chunk(0x3D3D, chunk(0x4000, std::string("Obj") + '\0' + chunk(0x4100, mesh))));
}

void write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

bool setup() {
    static bool done = false, ok = false;
    if (done) return ok;
    done = true;
    char dir[] = "/tmp/vantor-bench-objects-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) return false;
    // A ring of 10 x 10 quads (200 triangles) of radius 0.3.
    std::vector<float> xyz;
    std::vector<unsigned> tris;
    for (int j = 0; j <= 10; ++j) {
        for (int i = 0; i < 10; ++i) {
            const float a = i * 0.6283185f, z = j * 0.03f;
            xyz.insert(xyz.end(), {0.3f * std::cos(a), 0.3f * std::sin(a), z});
        }
    }
    for (int j = 0; j < 10; ++j) {
        for (int i = 0; i < 10; ++i) {
            const unsigned a = j * 10 + i, b = j * 10 + (i + 1) % 10, c = a + 10, d = b + 10;
            tris.insert(tris.end(), {a, b, d, a, d, c});
        }
    }
    write("ring.3ds", scene_3ds(xyz, tris));
    std::vector<float> places;
    for (int j = 0; j < 10; ++j) {
        for (int i = 0; i < 20; ++i) places.insert(places.end(), {i * 0.8f - 7.6f, j * 0.8f - 3.6f, 0});
    }
    write("places.3ds", scene_3ds(places, {}));
    write("flat.lay", "{\nmode flat\ncolor 1 0.5 0.2 1\n}\n");
    ok = gl_bench::open_window("Vantor objects benchmark");
    return ok;
}

void BM_ObjectShaderGrid(benchmark::State& state) {
    if (!setup()) {
        state.SkipWithError("no GL context (run under xvfb-run)");
        return;
    }
    Section s;
    s.type = section_type_find("objectShader");
    s.start = 0;
    s.end = s.duration = 1000;
    s.param_count = 1;
    const char* strings[] = {"./",       "ring.3ds", "flat.lay", "places.3ds", "rz=t*90+n*10;", "rx=n*3;",
                             "sz=1;",    "ry=t*5;",  "",         ""};
    s.string_count = 10;
    for (int i = 0; i < 10; ++i) s.strings[i] = strings[i];
    section_call(&s, HOOK_LOAD);
    section_call(&s, HOOK_INIT);
    Camera camera = gl_bench::front_camera();
    float time = 0;
    gl_bench::run_frames(state, [&] {
        gl_bench::section_frame(s, time, [&] { gl_bench::camera_apply(camera); });
        time += 0.04f;
    });
    current_section = nullptr;
}

}  // namespace

BENCHMARK(BM_ObjectShaderGrid)->Unit(benchmark::kMillisecond)->UseRealTime();
