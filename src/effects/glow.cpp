// efxGlow (bright parts extracted, blurred and added over the picture) and
// efxHighPassFilter (the extraction alone, its threshold and strength from a
// formula evaluated every frame).
#include "effects/effects_internal.h"

#include <cmath>

#include "expr/expr.h"

namespace {

// Threshold comes from params 0 to 3 and the blur size from param 4.
struct GlowState : EffectState {
    Threshold threshold;
    float blur = 0;
};

// The four pointers point into the compiled expression's variable list and are null when compiling
// gave no list.
struct HighPassState : EffectState {
    ExpressionHolder expression;
    // The formula's results; a name it never assigns reads as 0.
    double* red = nullptr;
    double* green = nullptr;
    double* blue = nullptr;
    double* accum = nullptr;
};

// Looks the name up, and when it is absent creates it with 0 and looks it up again.
double* result_slot(VariableList* list, const char* name) {
    double* slot = nullptr;
    if (!list) return nullptr;
    if (valuelist_slot(list, name, &slot) != EXPR_OK) {
        valuelist_set(list, name, 0.0);
        valuelist_slot(list, name, &slot);
    }
    return slot;
}

// A formula result as the pass's count: truncated, 0 outside the int range.
int accum_count(double value) {
    if (!std::isfinite(value) || value <= -2147483648.0 || value >= 2147483648.0) return 0;
    return static_cast<int>(value);
}

}  // namespace

// The count is truncated: 5.9 gives 5, and glow_pass then adds 2 x (5 / 2) = 4 times.
Threshold threshold_params(const Section& s, int first) {
    Threshold t;
    t.red = s.params[first];
    t.green = s.params[first + 1];
    t.blue = s.params[first + 2];
    t.count = param_int(s.params[first + 3]);
    return t;
}

void glow_begin(const Threshold& t) {
    // The untouched frame must be copied before glow_pass, which overwrites the viewport with the
    // extracted bright parts.
    tex_bind(glow_texture);
    rtt_copy();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    ortho_push();
    glow_pass(screen_texture, t.red, t.green, t.blue, t.count);
}

void glow_end() {
    // Rebound here because glow_pass and blur_pass leave screen_texture bound on unit 0.
    tex_bind(glow_texture);
    // One-to-one additive blending puts the saved frame on top of the blurred bright parts.
    glBlendFunc(GL_ONE, GL_ONE);
    glColor4f(1, 1, 1, 1);
    texel_centre_sampling(GL_TEXTURE0_ARB, glow_texture, true);
    draw_quad_rtt();
    texel_centre_sampling(GL_TEXTURE0_ARB, glow_texture, false);
    glClear(GL_DEPTH_BUFFER_BIT);
    // Undone in reverse order to glow_begin: view first, then blending off and depth test back on.
    ortho_pop();
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}

static void glow_load() {
    const Section& s = *current_section;
    GlowState* st = effect_load<GlowState>();
    // A refused load keeps valid false, and exec then returns before touching GL.
    if (!st->valid) return;
    st->threshold = threshold_params(s, 0);
    st->blur = s.params[4];
}

static void glow_exec() {
    const GlowState* st = effect_state<GlowState>();
    if (!st) return;
    glow_begin(st->threshold);
    // blur_pass expects this blend function; glow_begin enabled blending but left the function to
    // its caller.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    blur_pass(screen_texture, st->blur);
    glow_end();
}

static void highpass_load() {
    const Section& s = *current_section;
    HighPassState* st = effect_load<HighPassState>();
    if (!st->valid) return;
    // The two strings are joined with nothing between them: "a" and "b" give "ab".
    st->expression.text = s.strings[0] + s.strings[1];
    expression_compile(&st->expression);
    // Created before the first evaluation so that unassigned results read 0.
    VariableList* vars = st->expression.variables;
    st->red = result_slot(vars, "red");
    st->green = result_slot(vars, "green");
    st->blue = result_slot(vars, "blue");
    st->accum = result_slot(vars, "accum");
}

static void highpass_exec() {
    HighPassState* st = effect_state<HighPassState>();
    if (!st) return;
    // Same setup as glow_begin but without saving the frame or adding it back, so the extraction
    // alone remains.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    ortho_push();
    // Engine variables are refreshed before every evaluation, once per frame.
    expression_set_engine_vars(&st->expression);
    expression_eval(&st->expression, "efxHighPassFilter: ");
    // A missing slot reads as 0, like a result the formula never assigns.
    const float red = st->red ? static_cast<float>(*st->red) : 0.0f;
    const float green = st->green ? static_cast<float>(*st->green) : 0.0f;
    const float blue = st->blue ? static_cast<float>(*st->blue) : 0.0f;
    // A count of 3.7 truncates to 3, and glow_pass adds 2 x (3 / 2) = 2 times.
    const int count = st->accum ? accum_count(*st->accum) : 0;
    glow_pass(screen_texture, red, green, blue, count);
    ortho_pop();
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}

SECTION_TYPE(9, efxGlow, LEAVES_COLOR | LEAVES_BLEND_FUNC,
             SECTION_HOOKS(nullptr, glow_load, nullptr, glow_exec, nullptr),
             SECTION_SHAPE({needs(SHAPE_PARAMS, 5, "5 params needed")}));

// Strings 0 and 1 are the two halves that highpass_load joins into one formula.
SECTION_TYPE(10, efxHighPassFilter, LEAVES_COLOR | LEAVES_BLEND_FUNC,
             SECTION_HOOKS(nullptr, highpass_load, nullptr, highpass_exec, nullptr),
             SECTION_SHAPE({needs(SHAPE_STRINGS, 2, "2 strings needed")},
                           {string_names(REF_FORMULA, 0, 2)}));
