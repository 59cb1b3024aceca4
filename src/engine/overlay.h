// The debug overlays: the small one (frame rate) and the full one (frame rate,
// frame count and time, sound load, texture memory, play state), drawn with
// the overlay font over the finished frame.
#pragma once

#include <cstddef>

#include "gfx/font.h"

// The overlay's font, loaded once after loading (overlay_init).
extern Font hud_font;

// What the full overlay shows.
struct OverlayFigures {
    float fps = 0;            // fps_average
    int frames = 0;           // frame_count
    float time = 0, end = 0;  // demo_time, demo_end; seconds
    float sound_cpu = 0;      // percent
    int channels = 0;         // playing channels
    float texmem = 0;         // texture memory, MiB
    int play_state = 0;
};

// The figures of the running engine.
OverlayFigures overlay_figures();
// Formats the small overlay (`full` false) or the full one into `out` (cut
// to `size` - 1 characters). Returns the length snprintf reports.
int overlay_format(char* out, size_t size, bool full, const OverlayFigures& figures);
