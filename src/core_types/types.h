// Section types that live in the core: the loading screen and efxRepeat,
// with the arithmetic they share with tests.
#pragma once

#include "core/section.h"

// ---------------------------------------------------------------------------
// loading: the loading screen with its progress bar (loading.cpp)
// ---------------------------------------------------------------------------

// Fraction of the loader's steps done: done / (preload + sections), 0 while
// nothing is done (or there are no steps), never above 1.
float loading_progress(int done, int preload_total, int section_total);

// ---------------------------------------------------------------------------
// efxRepeat: a private section of another type played again and again
// (repeat.cpp)
// ---------------------------------------------------------------------------

// The run arithmetic, without the wrapped section's hooks. Times in seconds.
struct RepeatTimer {
    float period = 0;      // param 0: between the starts of successive runs
    float length = 0;      // param 1: one run; the wrapped section's duration
    float local_start = 0; // param 2: the wrapped section's local time as a run starts
    float start = 0, end = 0;  // the current (or next) run
    float stop = 0;        // demo time after which the current run is cut
    float saved_outer = 0; // the outer section's run_time when the run began
    bool active = false;
};

// What one exec of the outer section does.
struct RepeatStep {
    bool begin = false;    // a run starts: the wrapped init hook runs first
    bool active = false;   // a run is on: the wrapped run_time is `run_time`
    bool draw = false;     // the wrapped exec hook runs
    float run_time = 0;    // the wrapped section's local time, seconds
};

// The outer section starts (also after every timeline rebuild): runs that
// ended before `now` are skipped in steps of the run length. A run length
// that is not positive never moves the runs.
void repeat_timer_init(RepeatTimer& t, float outer_start, float now);
// One frame at demo time `now`, with the outer section's run_time as the
// timeline left it (the previous frame's local time).
RepeatStep repeat_timer_step(RepeatTimer& t, float now, float outer_run_time);

// Type state of an efxRepeat section: the wrapped section, which is in none
// of the engine's lists, and the run arithmetic.
struct RepeatState : TypeState {
    Section wrapped;
    RepeatTimer timer;
    // The wrapped section borrows the outer section's splines; the outer one frees them.
    ~RepeatState() override {
        for (Spline*& spline : wrapped.splines) spline = nullptr;
    }
};
