// The saveBuffer and renderBuffer section types: copy the picture into one of
// the ten numbered buffers, and draw one back.
#include <GL/glew.h>

#include <cmath>

#include "gfx/gfx.h"

namespace {

// A param read as a buffer number; `valid` tells whether it lies in lo..9.
struct BufferParam {
    int number = 0;
    bool valid = false;
};
// Truncates a finite in-range float toward zero, so 3.7 becomes 3. Out-of-range values saturate to
// the int limits, which keeps the cast defined. NaN becomes 0 but is never valid. With lo 0, the
// value 10.0 gives 10 and is invalid because there are only RTT_BUFFER_COUNT (10) buffers;
// +infinity gives 2147483647, also invalid.
BufferParam buffer_param(float value, int lo) {
    BufferParam b;
    if (std::isfinite(value) && value > -2147483648.0f && value < 2147483648.0f) {
        b.number = static_cast<int>(value);
    } else {
        b.number = value > 0 ? 2147483647 : (value < 0 ? -2147483647 - 1 : 0);
    }
    b.valid = std::isfinite(value) && b.number >= lo && b.number < RTT_BUFFER_COUNT;
    return b;
}

struct RenderBufferState : TypeState {
    int buffer = 0;       // -1: no texture
    bool valid = false;   // false after a refused load (debug mode): draws nothing
};
struct SaveBufferState : TypeState {
    int buffer = 0;
    bool valid = false;
};

// Exact comparison: only 1.0 turns a flag on, so 0.5 or 2 count as off.
bool flag_param(const Section& s, int index) { return s.params[index] == 1.0f; }

}  // namespace

static void renderbuffer_load() {
    Section& s = *current_section;
    RenderBufferState* st = section_state_make<RenderBufferState>();
    // More than four params refuses the section. The state stays invalid, so exec draws nothing.
    if (s.param_count > 4) {
        section_error("renderBuffer: 4 params required.");
        st->valid = false;
        return;
    }
    // Accepts -1 as well as 0..9. A section with -1 binds no buffer of its own and draws with
    // whatever texture is already bound.
    const BufferParam b = buffer_param(s.params[0], -1);
    st->buffer = b.number;
    st->valid = b.valid;
    if (!b.valid) section_error("renderBuffer: Invalid texture buffer number: %i", b.number);
}

static void renderbuffer_exec() {
    const Section& s = *current_section;
    const RenderBufferState* st = section_state<RenderBufferState>();
    // The clears come before the validity check, so a refused section still clears.
    if (flag_param(s, 1)) glClear(GL_COLOR_BUFFER_BIT);
    if (flag_param(s, 2)) glClear(GL_DEPTH_BUFFER_BIT);
    if (!st || !st->valid) return;
    // Without shaders, buffer -1 draws nothing at all.
    if (!gl_caps.has_shaders && st->buffer == -1) return;
    if (st->buffer >= 0) tex_bind(rtt_buffers[st->buffer]);
    if (s.blend_enabled) {
        glEnable(GL_BLEND);
        glBlendFunc(s.blend_src, s.blend_dst);
    }
    // The quad must cover the picture whatever depth the scene left; the depth test is switched
    // back on unconditionally afterwards.
    glDisable(GL_DEPTH_TEST);
    const RenderGeometry& g = render_geometry;
    // Flag 3 draws the unit quad in a pushed 0..1 projection. Otherwise the quad spans
    // 0..aspectRatio by 0..1 in the current matrices, with texture coordinates up to rttCoordU,
    // rttCoordV, so only the part of the buffer the viewport filled is shown.
    if (flag_param(s, 3)) {
        ortho_push();
        draw_quad_rtt();
        ortho_pop();
    } else {
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(0, 0);
        glTexCoord2f(g.rttCoordU, 0);
        glVertex2f(g.aspectRatio, 0);
        glTexCoord2f(g.rttCoordU, g.rttCoordV);
        glVertex2f(g.aspectRatio, 1);
        glTexCoord2f(0, g.rttCoordV);
        glVertex2f(0, 1);
        glEnd();
    }
    glEnable(GL_DEPTH_TEST);
    // Only blending is switched off; the blend function stays as the section set it.
    if (s.blend_enabled) glDisable(GL_BLEND);
}

static void savebuffer_load() {
    Section& s = *current_section;
    SaveBufferState* st = section_state_make<SaveBufferState>();
    if (s.param_count > 3) {
        section_error("saveBuffer: 3 params required.");
        st->valid = false;
        return;
    }
    // saveBuffer takes 0..9 only, so -1 is refused here.
    const BufferParam b = buffer_param(s.params[0], 0);
    st->buffer = b.number;
    st->valid = b.valid;
    if (!b.valid) section_error("saveBuffer: Invalid texture buffer number: %i", b.number);
}

static void savebuffer_exec() {
    const Section& s = *current_section;
    const SaveBufferState* st = section_state<SaveBufferState>();
    // The copy is taken before the clears, so clearing prepares the picture for later sections
    // without losing the saved one.
    if (st && st->valid) {
        tex_bind(rtt_buffers[st->buffer]);
        rtt_copy();
    }
    if (flag_param(s, 1)) glClear(GL_COLOR_BUFFER_BIT);
    if (flag_param(s, 2)) glClear(GL_DEPTH_BUFFER_BIT);
}

SECTION_TYPE(37, saveBuffer, LEAVES_NOTHING,
             SECTION_HOOKS(nullptr, savebuffer_load, nullptr, savebuffer_exec, nullptr),
             SECTION_SHAPE());

// Draws with its section's blend line, whose blend function stays set.
SECTION_TYPE(38, renderBuffer, LEAVES_BLEND_FUNC,
             SECTION_HOOKS(nullptr, renderbuffer_load, nullptr, renderbuffer_exec, nullptr),
             SECTION_SHAPE());
