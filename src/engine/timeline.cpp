// The timeline and frame loop: the demo clock, which sections end, start and
// run each frame, and the rebuild that restarts them while not playing.
#include <GL/glew.h>
#include <SDL2/SDL.h>

#include "engine/core.h"
#include "gfx/gfx.h"
#include "scene3d/camera.h"
#include "scene3d/particles.h"
#include "sound/sound.h"

namespace {
double last_tick = 0.0;      // seconds
double fps_seconds = 0.0;    // accumulated for fps_average
unsigned fps_frames = 0;

// While recording, frame k shows anchor + k / record_fps, computed in double,
// so no rounding piles up over a long render. The anchor is where the clock
// last stood on its own: a reset, a restart or a jump in debug mode moves it.
double record_anchor = 0.0;
long long record_frames = 0;
float record_last = 0.0f;  // the demo time this clock wrote last
bool record_anchored = false;
// Frames written since the timeline was reset: the recorded files' numbers.
// frame_count also counts the frames drawn while paused, which are not.
unsigned record_index = 0;
}  // namespace

double record_frame_time(double anchor, long long frame, double fps, int subframes, double shutter) {
    if (subframes <= 1) return anchor + frame / fps;
    const long long k = frame / subframes, j = frame % subframes;
    return anchor + (static_cast<double>(k) + static_cast<double>(j) * shutter / subframes) / fps;
}

namespace {
int subframes_per_frame() { return cfg.record && cfg.record_subframes > 1 ? cfg.record_subframes : 1; }
}  // namespace

int record_subframe() {
    const int k = subframes_per_frame();
    // A clock moved from outside (restart, remote jump) anchors again: the
    // frame drawn there is a frame's first sub-frame.
    if (k == 1 || !record_anchored || demo_time != record_last) return 0;
    return static_cast<int>(record_frames % k);
}

double clock_now() { return SDL_GetTicks() * 0.001; }

void timeline_reset() {
    demo_time = cfg.demo_start;
    time_step = 0;
    frame_duration = 0;
    frame_count = 0;
    fps_average = 0;
    fps_seconds = 0;
    fps_frames = 0;
    record_anchored = false;
    record_index = 0;
    quit_requested = false;
    rand_mwc_seed(0, 0);
}

void clock_reset() { last_tick = clock_now(); }

void fps_accumulate(float seconds) {
    fps_seconds += seconds;
    fps_frames++;
    if (fps_seconds > 0.3) {
        fps_average = static_cast<float>(fps_frames / fps_seconds);
        fps_seconds = 0;
        fps_frames = 0;
    }
}

void time_advance() {
    frame_count++;
    if (cfg.record) {
        if (!record_anchored || demo_time != record_last) {
            record_anchor = demo_time;
            record_frames = 0;
            record_anchored = true;
        }
        record_frames++;
        const int k = subframes_per_frame();
        if (k == 1) {
            frame_duration = static_cast<float>(1.0 / cfg.record_fps);
            demo_time = static_cast<float>(record_frame_time(record_anchor, record_frames, cfg.record_fps));
        } else {
            // Each sub-frame is a frame for the sections and the beat
            // detector: the time step is the demo time it moves on.
            const double shutter = cfg.record_shutter;
            const double before = record_frame_time(record_anchor, record_frames - 1, cfg.record_fps, k, shutter);
            const double now = record_frame_time(record_anchor, record_frames, cfg.record_fps, k, shutter);
            frame_duration = static_cast<float>(now - before);
            demo_time = static_cast<float>(now);
        }
        time_step = frame_duration;
        record_last = demo_time;
    } else {
        double now = clock_now();
        frame_duration = static_cast<float>(now - last_tick);
        last_tick = now;
        time_step = frame_duration;
        demo_time += frame_duration;
    }
    fps_accumulate(frame_duration);
}

void time_hold() {
    double now = clock_now();
    frame_duration = static_cast<float>(now - last_tick);
    last_tick = now;
    frame_count++;
    time_step = 0;
    fps_accumulate(frame_duration);
}

void timeline_rebuild() {
    for (Section* s = run_list; s;) {
        Section* next = s->run_next;
        section_call(s, HOOK_END);
        s = next;
    }
    ready_queue = nullptr;
    run_list = nullptr;
    for (Section* s = section_list; s; s = s->next) {
        s->run_time = 0;
        s->queue_next = s->queue_prev = s->run_next = s->run_prev = nullptr;
        if ((cfg.demo_end > s->start || cfg.demo_end == 0) && demo_time < s->end) ready_queue_insert(s);
    }
}

void timeline_step() {
    // End pass.
    for (Section* s = run_list; s;) {
        Section* next = s->run_next;
        if (demo_time >= s->end) {
            run_list_unlink(s);
            section_call(s, HOOK_END);
        }
        s = next;
    }
    // Start pass; the queue is ordered by start, so it stops at the first future section.
    for (Section* s = ready_queue; s;) {
        if (demo_time < s->start) break;
        Section* next = s->queue_next;
        ready_queue_unlink(s);
        if (demo_time < s->end) {
            s->run_time = demo_time - s->start;
            s->starts++;
            section_call(s, HOOK_INIT);
            run_list_insert(s);
        }
        s = next;
    }
}

void timeline_exec() {
    for (Section* s = run_list; s; s = s->run_next) {
        if (demo_time < s->end) {
            tex_reset_binding();
            current_section = s;
            if (s->enabled) section_call(s, HOOK_EXEC);
            s->run_time = demo_time - s->start;
        } else {
            log_warning("Finished section not detected");
        }
    }
}

void frame_render() {
    timeline_step();
    frame_begin(true);
    current_camera = nullptr;
    timeline_exec();
    frame_begin(false);
    // The recorded frame is what the window shows (after the low-quality
    // upscale and the letterbox lines), without the overlays.
    frame_end();
    // While paused the clock stands still and every frame is the last one
    // again: recording skips them (nothing is lost, the fixed-step clock
    // has not moved), so a demo left paused cannot fill the disk.
    if (cfg.record && play_state != PLAY_PAUSED) record_frame(record_index++, record_subframe(), subframes_per_frame());
    preview_frame();
    if (cfg.fps || cfg.timing) overlay_draw();
    if (cfg.watch) watch_overlay_draw();
    frame_present();
}

void demo_frame() {
    mouse_update();
    // A frame's sub-frames are all drawn, also those past the end: the
    // recorded frame is their mean.
    if (cfg.demo_end > 0 && cfg.demo_end < demo_time && record_subframe() == 0) {
        if (cfg.loop) {
            demo_restart();
        } else if (cfg.debug) {
            demo_time = cfg.demo_end;
            demo_pause();
        } else {
            quit_requested = true;
            return;
        }
    }
    if (play_state == PLAY_PLAYING) {
        frame_render();
        time_advance();
    } else {
        frame_render();
        time_hold();
        if (play_state & PLAY_REWIND) {
            demo_time -= 10 * frame_duration;
            if (demo_time < cfg.demo_start) {
                demo_time = cfg.demo_start;
                demo_pause();
            }
        } else if (play_state & PLAY_FORWARD) {
            demo_time += 10 * frame_duration;
            if (cfg.demo_end > 0 && cfg.demo_end < demo_time) {
                demo_time = cfg.demo_end;
                demo_pause();
            }
        }
        timeline_rebuild();
    }
    glColor4f(1, 1, 1, 1);
    if (cfg.sound) snd_update();
}

void main_loop() {
    log_raw("\n%s", LOG_SEPARATOR);
    log_raw("main demo loop!\n");
    log_raw("\n%s", LOG_SEPARATOR);
    play_state = PLAY_PLAYING;
    SDL_Event event;
    while (!quit_requested) {
        if (SDL_PollEvent(&event)) {
            event_dispatch(event);
        } else {
            demo_frame();
        }
    }
}
