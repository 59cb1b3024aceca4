// efxRadialBlur (the picture drawn again and again, enlarged around a moving
// centre) and efxRadialGlow (the same on the extracted bright parts, added
// over the untouched picture).
#include "effects/effects_internal.h"

namespace {

// The radial part both types share: iterations, copy flag and the animated
// alpha, zoom and centre.
struct RadialParams {
    int iterations = 0;
    bool copy_each = false;
    float alpha[2] = {0, 0}, zoom[2] = {0, 0};
    float cx[2] = {0, 0}, cy[2] = {0, 0};  // start, end
};

struct RadialBlurState : EffectState {
    RadialParams radial;
};

struct RadialGlowState : EffectState {
    Threshold threshold;
    RadialParams radial;
};

// Reads iterations, copy flag, alphas, zooms, centre x/y start and centre
// x/y end from params first .. first + 9.
RadialParams radial_params(const Section& s, int first) {
    const float* p = s.params + first;
    RadialParams r;
    r.iterations = param_int(p[0]);
    r.copy_each = p[1] == 1.0f;
    r.alpha[0] = p[2];
    r.alpha[1] = p[3];
    r.zoom[0] = p[4];
    r.zoom[1] = p[5];
    r.cx[0] = p[6];
    r.cy[0] = p[7];
    r.cx[1] = p[8];
    r.cy[1] = p[9];
    return r;
}

// Sets the colour with the interpolated alpha and draws the iterations.
void radial_draw(const Section& s, const RadialParams& r) {
    const float p = effect_progress(s);
    const float alpha = lerp(r.alpha[0], r.alpha[1], p);
    const float zoom = lerp(r.zoom[0], r.zoom[1], p);
    const float cx = lerp(r.cx[0], r.cx[1], p) - 0.5f;
    const float cy = 0.5f - lerp(r.cy[0], r.cy[1], p);
    glColor4f(1, 1, 1, alpha);
    radial_iterations(r.iterations, r.copy_each, zoom, cx, cy);
}

}  // namespace

static void radialblur_load() {
    const Section& s = *current_section;
    RadialBlurState* st = effect_load<RadialBlurState>();
    if (st->valid) st->radial = radial_params(s, 0);
}

static void radialblur_exec() {
    const Section& s = *current_section;
    const RadialBlurState* st = effect_state<RadialBlurState>();
    if (!st) return;
    glDisable(GL_DEPTH_TEST);
    // Without the section's blend every quad overwrites.
    effect_blend_apply(s);
    ortho_push();
    tex_bind(screen_texture);
    radial_draw(s, st->radial);
    ortho_pop();
    glClear(GL_DEPTH_BUFFER_BIT);
    effect_blend_release(s);
    glEnable(GL_DEPTH_TEST);
}

static void radialglow_load() {
    const Section& s = *current_section;
    RadialGlowState* st = effect_load<RadialGlowState>();
    if (!st->valid) return;
    st->threshold = threshold_params(s, 0);
    st->radial = radial_params(s, 4);
}

static void radialglow_exec() {
    const Section& s = *current_section;
    const RadialGlowState* st = effect_state<RadialGlowState>();
    if (!st) return;
    glow_begin(st->threshold);
    // Blending stays on: the section's factors, else source alpha.
    if (s.blend_enabled) glBlendFunc(s.blend_src, s.blend_dst);
    else glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    radial_draw(s, st->radial);
    glow_end();
}

SECTION_TYPE(14, efxRadialBlur, LEAVES_COLOR | LEAVES_BLEND_FUNC,
             SECTION_HOOKS(nullptr, radialblur_load, nullptr, radialblur_exec, nullptr),
             SECTION_SHAPE({needs(SHAPE_PARAMS, 10, "10 params needed")}));

SECTION_TYPE(15, efxRadialGlow, LEAVES_COLOR | LEAVES_BLEND_FUNC,
             SECTION_HOOKS(nullptr, radialglow_load, nullptr, radialglow_exec, nullptr),
             SECTION_SHAPE({needs(SHAPE_PARAMS, 14, "14 params needed")}));
