// Smearing over repeated drawing or over time: efxAccum (one copy of the
// frame drawn several times over it), efxMotionBlur (a feedback texture of
// the section's own) and efxMotionBlurAccum (the accumulation buffer).
#include "effects/effects_internal.h"

namespace {

struct AccumState : EffectState {
    int count = 0;
    float alpha[2] = {0, 0};
};

struct MotionBlurState : EffectState {
    int texture = -1;  // the section's own feedback texture
    float alpha[2] = {0, 0};
    bool first_frame = true;
};

struct MotionBlurAccumState : EffectState {
    float keep = 0;  // f: the weight of what the buffer held
};

// Both smearing types start alike: depth cleared and off, the section's
// blend, the 0..1 view and the alpha moving from start to end.
void smear_begin(const Section& s, const float (&alpha)[2]) {
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    effect_blend_apply(s);
    ortho_push();
    glColor4f(1, 1, 1, lerp(alpha[0], alpha[1], effect_progress(s)));
}

void smear_end(const Section& s) {
    effect_blend_release(s);
    glEnable(GL_DEPTH_TEST);
}

}  // namespace

static void accum_load() {
    const Section& s = *current_section;
    AccumState* st = effect_load<AccumState>();
    if (!st->valid) return;
    st->count = param_int(s.params[0]);
    st->alpha[0] = s.params[1];
    st->alpha[1] = s.params[2];
}

static void accum_exec() {
    const Section& s = *current_section;
    const AccumState* st = effect_state<AccumState>();
    if (!st) return;
    smear_begin(s, st->alpha);
    tex_bind(screen_texture);
    rtt_copy();
    // Every quad shows the same copy, pixel for pixel.
    texel_centre_sampling(GL_TEXTURE0_ARB, screen_texture, true);
    for (int i = 0; i < st->count; ++i) draw_quad_rtt();
    texel_centre_sampling(GL_TEXTURE0_ARB, screen_texture, false);
    ortho_pop();
    smear_end(s);
}

static void motionblur_load() {
    const Section& s = *current_section;
    MotionBlurState* st = effect_load<MotionBlurState>();
    if (!st->valid) return;
    // A reload (remote replace) keeps the texture the section already owns.
    if (st->texture < 0) {
        st->texture = tex_new_buffer(cfg.gl_rttWidth, cfg.gl_rttHeight, GL_RGB, 3);
        tex_set_flags(st->texture, TEX_LINEAR | TEX_CLAMP | TEX_MODULATE);
        tex_upload(st->texture, 1);
    }
    st->alpha[0] = s.params[0];
    st->alpha[1] = s.params[1];
    st->valid = st->texture >= 0;
}

static void motionblur_init() {
    MotionBlurState* st = section_state<MotionBlurState>();
    if (st) st->first_frame = true;
}

static void motionblur_exec() {
    const Section& s = *current_section;
    MotionBlurState* st = effect_state<MotionBlurState>();
    if (!st) return;
    smear_begin(s, st->alpha);
    tex_bind(st->texture);
    // The texture holds no frame of this activation yet on its first frame.
    if (!st->first_frame) {
        texel_centre_sampling(GL_TEXTURE0_ARB, st->texture, true);
        draw_quad_rtt();
        texel_centre_sampling(GL_TEXTURE0_ARB, st->texture, false);
    }
    ortho_pop();
    // Refreshed except in frames whose hundredths count is a multiple of 25
    // (and at negative run times); always on the first frame, so that the
    // second frame's trail is of this activation and not what an earlier one
    // (or nothing) left in the texture.
    const bool first = st->first_frame;
    st->first_frame = false;
    if (first || param_int(s.run_time * 100.0f) % 25 >= 1) rtt_copy();
    smear_end(s);
}

static void motionblur_accum_load() {
    const Section& s = *current_section;
    MotionBlurAccumState* st = section_state_make<MotionBlurAccumState>();
    st->valid = false;
    if (!cfg.gl_accum) {
        section_error("accum buffer is not active");
        return;
    }
    if (!section_shape_holds(s)) return;
    st->keep = s.params[0];
    st->valid = true;
}

static void motionblur_accum_init() {
    const MotionBlurAccumState* st = effect_state<MotionBlurAccumState>();
    if (!st) return;
    glClearAccum(0, 0, 0, 0);
    glClear(GL_ACCUM_BUFFER_BIT);
}

static void motionblur_accum_exec() {
    const MotionBlurAccumState* st = effect_state<MotionBlurAccumState>();
    if (!st) return;
    glAccum(GL_MULT, st->keep);
    glAccum(GL_ACCUM, 1.0f - st->keep);
    glAccum(GL_RETURN, 1.0f);
}

SECTION_TYPE(2, efxAccum, LEAVES_COLOR | LEAVES_BLEND_FUNC,
             SECTION_HOOKS(nullptr, accum_load, nullptr, accum_exec, nullptr),
             SECTION_SHAPE({needs(SHAPE_PARAMS, 3, "3 params needed")}));

SECTION_TYPE(12, efxMotionBlur, LEAVES_COLOR | LEAVES_BLEND_FUNC,
             SECTION_HOOKS(nullptr, motionblur_load, motionblur_init, motionblur_exec, nullptr),
             SECTION_SHAPE({needs(SHAPE_PARAMS, 2, "2 params needed")}));

SECTION_TYPE(13, efxMotionBlurAccum, LEAVES_NOTHING,
             SECTION_HOOKS(nullptr, motionblur_accum_load, motionblur_accum_init, motionblur_accum_exec, nullptr),
             SECTION_SHAPE({needs(SHAPE_PARAMS, 1, "1 param needed")}));
