// efxViewport: moves and resizes the render viewport for the sections drawn
// after it in the same frame, optionally filling it with a colour.
#include "effects/effects_internal.h"

static void viewport_load() {
    effect_load<EffectState>();
}

static void viewport_exec() {
    const Section& s = *current_section;
    if (!effect_state<EffectState>()) return;
    float rect[16] = {};
    section_spline(0, s.run_time, rect);
    const int x = param_int(cfg.gl_width * rect[0]);
    const int y = param_int(cfg.gl_height * rect[1]);
    const int width = param_int(cfg.gl_width * rect[2]);
    const int height = param_int(cfg.gl_height * rect[3]);
    float fill[16] = {};
    const bool filled = s.spline_count == 2;
    if (filled) section_spline(1, s.run_time, fill);

    // One pixel narrower and lower than the fractions give; a rectangle that
    // would come out negative is empty instead (a GL error otherwise).
    const int w = width - 1 > 0 ? width - 1 : 0;
    const int h = height - 1 > 0 ? height - 1 : 0;
    glViewport(x, y, w, h);
    RenderGeometry& g = render_geometry;
    g.vpX = x;
    g.vpY = y;
    g.vpWidth = w;
    g.vpHeight = h;
    g.rttCoordU = static_cast<float>(w) / static_cast<float>(cfg.gl_rttWidth);
    g.rttCoordV = static_cast<float>(h) / static_cast<float>(cfg.gl_rttHeight);

    if (filled) {
        glColor4f(fill[0], fill[1], fill[2], fill[3]);
        glDisable(GL_TEXTURE_2D);
        ortho_push();
        draw_quad();
        ortho_pop();
        glEnable(GL_TEXTURE_2D);
    }
    glClear(GL_DEPTH_BUFFER_BIT);
}

SECTION_TYPE(19, efxViewport, LEAVES_VIEWPORT | LEAVES_COLOR,
             SECTION_HOOKS(nullptr, viewport_load, nullptr, viewport_exec, nullptr),
             SECTION_SHAPE({needs(SHAPE_SPLINES, 1, 2, "1 or 2 splines needed")}));
