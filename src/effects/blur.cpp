// efxBoxBlur: blurs the picture drawn so far; the size comes from its one
// param or, without one, from channel 0 of its spline.
#include "effects/effects_internal.h"

namespace {

struct BoxBlurState : EffectState {
    bool from_param = false;
    float size = 0;  // pixels
};

}  // namespace

static void boxblur_load() {
    const Section& s = *current_section;
    BoxBlurState* st = effect_load<BoxBlurState>();
    if (!st->valid) return;
    // The param wins over a spline.
    st->from_param = s.param_count == 1;
    st->size = st->from_param ? s.params[0] : 0.0f;
}

static void boxblur_exec() {
    const Section& s = *current_section;
    const BoxBlurState* st = effect_state<BoxBlurState>();
    if (!st) return;
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    ortho_push();
    float size = st->size;
    if (!st->from_param) {
        float channels[16] = {};
        section_spline(0, s.run_time, channels);
        size = channels[0];
    }
    blur_pass(screen_texture, size);
    ortho_pop();
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}

SECTION_TYPE(4, efxBoxBlur, LEAVES_COLOR | LEAVES_BLEND_FUNC,
             SECTION_HOOKS(nullptr, boxblur_load, nullptr, boxblur_exec, nullptr),
             SECTION_SHAPE({needs(SHAPE_PARAMS | SHAPE_SPLINES, 1, "1 param or spline needed")}));
