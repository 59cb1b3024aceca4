// particleMatrix2 with 10,000 live particles: frames per second at 640x480
// (needs a display: run under xvfb-run) and the update formula's share.
//
//   BM_ParticleMatrix2Frame  whole frames: emission, the update formula for
//                            every particle, the placement and the quads
//                            (counters of gl_frame_bench.h); /20 with the
//                            workload's particle size, /2 with particles a
//                            tenth of that size (the rasteriser's share)
//   BM_ParticleUpdate        the update pass alone (no GL): formula_ms is its
//                            CPU time per frame
//
// The update formula has the shape of the formula workload's particle_update;
// every particle lives 3 s, and the section's time cycles within 0 to 2.9 s so
// that all 10,000 stay alive.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>

#include "gl_frame_bench.h"
#include "scene3d/particles.h"
#include "scene3d/scene.h"

namespace {

constexpr int LIVE = 10000;
// The update formula with particles of half height `size` (0.2: the
// workload's, 0.02: a tenth of it, to tell the rasteriser's share).
std::string update_formula(const char* size = "0.2") {
    return std::string("red=1-age/3;green=0.5+0.5*sin(age*4+n);blue=beat;alpha=1-age/3;x=px0+sin(age+n)*age;"
                       "y=py0+age*2;z=pz0+cos(age+n)*age;size=") +
           size + "+0.1*beat;life=3-age;";
}

float cycle_time(long long frame) { return static_cast<float>(frame % 174) / 60.0f; }

void BM_ParticleMatrix2Frame(benchmark::State& state) {
    if (chdir(VANTOR_SOURCE_DIR "/tests/data/scenes") != 0 || !gl_bench::open_window("Vantor particles benchmark")) {
        state.SkipWithError("no GL context (run under xvfb-run)");
        return;
    }
    Section s;
    s.type = section_type_find("particleMatrix2");
    s.start = 0;
    s.end = s.duration = 1000;
    s.param_count = 2;
    s.params[0] = 0;
    s.params[1] = 1;
    s.string_count = 9;
    s.strings[0] = "abs.3ds";
    s.strings[1] = "rate=0;initialParticles=" + std::to_string(LIVE) + ";";
    s.strings[2] = update_formula(state.range(0) == 20 ? "0.2" : "0.02");
    section_call(&s, HOOK_LOAD);
    section_call(&s, HOOK_INIT);
    Camera camera = gl_bench::front_camera();
    time_step = 1.0f / 60;
    long long frame = 0;
    gl_bench::run_frames(state, [&] {
        gl_bench::section_frame(s, cycle_time(frame++), [&] { gl_bench::camera_apply(camera); });
    });
    current_section = nullptr;
}

void BM_ParticleUpdate(benchmark::State& state) {
    SceneObject emitter;
    for (int i = 0; i < 100; ++i) {
        Vertex v{};
        v.pos[0] = static_cast<float>(i % 10);
        v.pos[2] = static_cast<float>(i / 10);
        emitter.vertices.push_back(v);
    }
    MatrixParticles set;
    matrix_emit(set, LIVE, &emitter, 0);
    MatrixUpdateFormula f;
    f.place.holder.text = update_formula();
    if (expr_holder_compile(&f.place.holder, nullptr) != EXPR_OK) {
        state.SkipWithError("the update formula does not compile");
        return;
    }
    matrix_formula_resolve(f, true);
    long long frame = 0;
    const double start = gl_bench::seconds_of(CLOCK_THREAD_CPUTIME_ID);
    for (auto _ : state) {
        const int code = matrix_update(set, f, cycle_time(frame++));
        benchmark::DoNotOptimize(code);
    }
    const double cpu = gl_bench::seconds_of(CLOCK_THREAD_CPUTIME_ID) - start;
    state.counters["formula_ms"] = 1e3 * cpu / static_cast<double>(state.iterations());
    state.counters["particles"] = set.count();
}

}  // namespace

// Arg: the particles' half height in hundredths of a unit.
BENCHMARK(BM_ParticleMatrix2Frame)->Arg(20)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);
BENCHMARK(BM_ParticleUpdate)->Unit(benchmark::kMillisecond);
