// The debug overlays, drawn after the frame is finished and before it is
// presented.
#include "engine/overlay.h"

#include <cstdio>

#include "engine/core.h"
#include "gfx/gfx.h"
#include "sound/sound.h"

Font hud_font;

void overlay_init() {
    font_init(hud_font, FONT_OVERLAY_MAP, FONT_OVERLAY_CELLS, FONT_OVERLAY_CELLS, FONT_OVERLAY_PATH);
}

OverlayFigures overlay_figures() {
    OverlayFigures f;
    f.fps = fps_average;
    f.frames = static_cast<int>(frame_count);
    f.time = demo_time;
    f.end = cfg.demo_end;
    // Read even when sound is off: the unstarted layer reports zeros.
    f.sound_cpu = snd_cpu_usage();
    f.channels = snd_channels_playing();
    f.texmem = static_cast<float>(tex_memory()) * (1.0f / 1048576.0f);
    f.play_state = play_state;
    return f;
}

int overlay_format(char* out, size_t size, bool full, const OverlayFigures& f) {
    if (!full) return std::snprintf(out, size, "fps %.0f", f.fps);
    return std::snprintf(out, size, "fps %.0f\n%d - %.1f/%.1f\nsound %0.1f%% chan %d\ntexmem %.2fM\n%s", f.fps,
                         f.frames, f.time, f.end, f.sound_cpu, f.channels, f.texmem, hud_state_name(f.play_state));
}

void overlay_draw() {
    if (!cfg.fps && !cfg.timing) return;
    char text[TEXT_MAX + 1];
    overlay_format(text, sizeof text, !cfg.fps, overlay_figures());
    text_print(hud_font, "%s", text);
}
