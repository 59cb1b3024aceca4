// Frame-rate benchmarks in the engine's own 640x480 window (run them under
// xvfb-run). A frame is timed from its first GL call to the end of glFinish,
// so it includes the rasterising that llvmpipe does on its own threads.
//
// Counters of every frame benchmark:
//   fps          frames per second of wall time (what a viewer would see);
//   main_cpu_ms  CPU time of the calling thread per frame (the engine's work
//                plus the driver's work on that thread);
//   all_cpu_ms   CPU time of the whole process per frame, the rasteriser's
//                threads included: on a busy machine this is the figure that
//                does not depend on how much of the machine the run got;
//   load1        the machine's one-minute load average when the run ended;
//   lp_threads   LP_NUM_THREADS as set for llvmpipe (-1: not set, the
//                driver's default of one thread per core).
#pragma once

#include <benchmark/benchmark.h>

#include <GL/glew.h>
#include <SDL2/SDL.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "engine/core.h"
#include "gfx/gfx.h"
#include "scene3d/camera_gl.h"
#include "scene3d/camera.h"

namespace gl_bench {

// Opens the window once (with an accumulation buffer when asked) and
// registers the section types. False when there is no GL context.
inline bool open_window(const char* title, bool accum = false) {
    static bool done = false, ok = false;
    if (done) return ok;
    done = true;
    cfg.gl_width = 640;
    cfg.gl_height = 480;
    cfg.gl_accum = accum ? 1 : 0;
    cfg.demo_name = title;
    video_init();
    if (!SDL_GL_GetCurrentContext()) return false;
    engine_types_register();
    ok = true;
    return ok;
}

constexpr int WARM_UP_FRAMES = 10;

inline double seconds_of(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// How many of the first 4096 texture names are textures now.
inline int texture_count() {
    int n = 0;
    for (GLuint name = 1; name <= 4096; ++name) n += glIsTexture(name) == GL_TRUE;
    return n;
}

// Runs `frame()` once per iteration and ends every frame with glFinish.
// A few frames first, untimed: the driver compiles its shaders for the state
// a frame uses on first sight, and sizes its buffers.
template <class Frame>
void run_frames(benchmark::State& state, Frame&& frame) {
    for (int i = 0; i < WARM_UP_FRAMES; ++i) {
        frame();
        glFinish();
    }
    const int textures_before = texture_count();
    const double thread_start = seconds_of(CLOCK_THREAD_CPUTIME_ID);
    const double process_start = seconds_of(CLOCK_PROCESS_CPUTIME_ID);
    for (auto _ : state) {
        frame();
        glFinish();
    }
    const double frames = static_cast<double>(state.iterations());
    const double thread_cpu = seconds_of(CLOCK_THREAD_CPUTIME_ID) - thread_start;
    const double process_cpu = seconds_of(CLOCK_PROCESS_CPUTIME_ID) - process_start;
    const int textures_after = texture_count();
    double load[1] = {0};
    if (getloadavg(load, 1) != 1) load[0] = -1;
    const char* lp = std::getenv("LP_NUM_THREADS");
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["main_cpu_ms"] = frames > 0 ? 1e3 * thread_cpu / frames : 0;
    state.counters["all_cpu_ms"] = frames > 0 ? 1e3 * process_cpu / frames : 0;
    state.counters["load1"] = load[0];
    state.counters["lp_threads"] = lp ? std::atof(lp) : -1;
    // Textures made in the timed loop and kept: should be 0.
    state.counters["textures_made"] = textures_after - textures_before;
}

// One frame of section `s` as the engine draws it: the frame cleared,
// `before()` (a camera, a picture under an effect), the exec hook at local
// time `time`, the frame finished and shown.
template <class Before>
void section_frame(Section& s, float time, Before&& before) {
    frame_begin(true);
    before();
    s.run_time = time;
    tex_reset_binding();
    section_call(&s, HOOK_EXEC);
    frame_begin(false);
    frame_end();
    frame_present();
}

// The object benchmarks' camera: 12 units back on z, looking at the origin.
inline Camera front_camera() {
    Camera camera = camera_new(true);
    camera_set_position(camera, 0, 0, 12);
    camera_set_target(camera, 0, 0, 0);
    camera_set_fov(camera, 45, render_geometry.aspectRatio);
    camera_set_planes(camera, 0.1f, 500);
    return camera;
}

inline void camera_apply(Camera& camera) {
    camera_set_projection(camera);
    camera_set_view(camera);
}

}  // namespace gl_bench
