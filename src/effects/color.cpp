// Colour effects: efxBlackWhite (a grey copy laid over the picture), efxColor
// (the drawing colour for the sections after it), efxFader (a colour over the
// viewport) and efxInverse (one minus every colour).
#include "effects/effects_internal.h"

namespace {

// The one-channel texture all efxBlackWhite sections share.
int luminance_texture = -1;

// Copied from param_count, which the shape limits to 3 or 4.
struct ColorState : EffectState {
    int count = 0;  // 3 or 4
};

}  // namespace

// Every efxBlackWhite section's preload calls this, but only the first creates the texture. Later
// calls find it and return, so all of them draw through one texture.
static void blackwhite_preload() {
    if (luminance_texture >= 0) return;
    luminance_texture = tex_new_buffer(cfg.gl_rttWidth, cfg.gl_rttHeight, GL_LUMINANCE, 1);
    tex_set_flags(luminance_texture, TEX_LINEAR | TEX_CLAMP);
    tex_upload(luminance_texture, 1);
}

static void blackwhite_load() {
    effect_load<EffectState>();
}

static void blackwhite_exec() {
    const Section& s = *current_section;
    // Nothing is drawn if the load left no state or the shared texture was never made.
    if (!effect_state<EffectState>() || luminance_texture < 0) return;
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    ortho_push();
    tex_bind(luminance_texture);
    // rtt_copy fills the texture bound just before it with the current frame.
    rtt_copy();
    // Alpha goes from param 0 to param 1 as the section progresses. With 0.2 and 0.8 at progress
    // 0.5, the alpha is 0.5.
    glColor4f(1, 1, 1, lerp(s.params[0], s.params[1], effect_progress(s)));
    texel_centre_sampling(GL_TEXTURE0_ARB, luminance_texture, true);
    draw_quad_rtt();
    texel_centre_sampling(GL_TEXTURE0_ARB, luminance_texture, false);
    ortho_pop();
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}

static void color_load() {
    const int count = current_section->param_count;
    effect_load<ColorState>()->count = count;
}

static void color_exec() {
    const Section& s = *current_section;
    const ColorState* st = effect_state<ColorState>();
    if (!st) return;
    // With 3 params only RGB is set, and alpha stays whatever an earlier colour call left. Any
    // other count sets all four channels.
    if (st->count == 3) glColor3f(s.params[0], s.params[1], s.params[2]);
    else glColor4f(s.params[0], s.params[1], s.params[2], s.params[3]);
}

static void fader_load() {
    effect_load<EffectState>();
}

static void fader_exec() {
    const Section& s = *current_section;
    if (!effect_state<EffectState>()) return;
    const float p = effect_progress(s);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    ortho_push();
    // Each channel moves from its value in params 0-3 to the matching one in params 4-7.
    glColor4f(lerp(s.params[0], s.params[4], p), lerp(s.params[1], s.params[5], p),
              lerp(s.params[2], s.params[6], p), lerp(s.params[3], s.params[7], p));
    draw_quad();
    ortho_pop();
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
}

static void inverse_exec() {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    // With a white source and these factors, each pixel becomes 1 minus its colour: 0.2 turns into
    // 0.8. Texturing is off so that the quad is flat white.
    glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ZERO);
    glColor4f(1, 1, 1, 1);
    ortho_push();
    draw_quad();
    ortho_pop();
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
}

// The only type here with a preload hook, which is what creates the shared texture before any
// load.
SECTION_TYPE(3, efxBlackWhite, LEAVES_COLOR | LEAVES_BLEND_FUNC,
             SECTION_HOOKS(blackwhite_preload, blackwhite_load, nullptr, blackwhite_exec, nullptr),
             SECTION_SHAPE({needs(SHAPE_PARAMS, 2, "2 params needed")}));

SECTION_TYPE(5, efxColor, LEAVES_COLOR | LEAVES_BLEND_FUNC,
             SECTION_HOOKS(nullptr, color_load, nullptr, color_exec, nullptr),
             SECTION_SHAPE({needs(SHAPE_PARAMS, 3, 4, "3 or 4 params needed")}));

SECTION_TYPE(7, efxFader, LEAVES_COLOR | LEAVES_BLEND_FUNC,
             SECTION_HOOKS(nullptr, fader_load, nullptr, fader_exec, nullptr),
             SECTION_SHAPE({needs(SHAPE_PARAMS, 8, "8 params needed")}));

SECTION_TYPE(11, efxInverse, LEAVES_COLOR | LEAVES_BLEND_FUNC,
             SECTION_HOOKS(nullptr, nullptr, nullptr, inverse_exec, nullptr),
             SECTION_SHAPE());
