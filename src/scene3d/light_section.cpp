// light: switches one of the eight fixed-function lights on while it runs.
// Param 0 picks the light (0..7, truncated). Spline 0 gives the ambient,
// diffuse and specular colours (nine channels), spline 1 the direction (three
// channels, w = 0: the light is directional and moves with the modelview
// current when it runs, normally the camera's view).
#include <GL/glew.h>

#include "gfx/gfx.h"
#include "scene3d/scene3d.h"
#include "spline/spline.h"

namespace {

struct LightState : TypeState {
    int light = -1;  // GL_LIGHT0 + index; -1 after a bad index: the section does nothing
    // Ambient, diffuse, specular, position; channels a spline lacks keep their values.
    float colours[3][4] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
    float position[4] = {0, 0, 0, 0};
};

// Evaluates spline entry n into `values` (which hold the previous values),
// when the entry has a spline.
void eval_into(int n, float* values) {
    const Section& s = *current_section;
    if (n < s.spline_count && s.splines[n]) section_spline(n, s.run_time, values);
}

}  // namespace

static void light_load() {
    const Section& s = *current_section;
    LightState* st = section_state_make<LightState>();
    // Truncated toward zero: 7.9 is light 7, -0.5 light 0, 8 and NaN are invalid.
    const float p = s.params[0];
    st->light = -1;
    if (p > -1.0f && p < 8.0f) {
        st->light = GL_LIGHT0 + static_cast<int>(p);
    } else {
        section_error("Invalid light index");
    }
}

static void light_exec() {
    LightState* st = section_state<LightState>();
    if (!st || st->light < 0) return;
    float s0[SPLINE_MAX_CHANNELS], s1[SPLINE_MAX_CHANNELS];
    for (int i = 0; i < 9; ++i) s0[i] = st->colours[i / 3][i % 3];
    for (int i = 0; i < 3; ++i) s1[i] = st->position[i];
    eval_into(0, s0);
    eval_into(1, s1);
    for (int i = 0; i < 9; ++i) st->colours[i / 3][i % 3] = s0[i];
    for (int i = 0; i < 3; ++i) st->position[i] = s1[i];
    st->position[3] = 0;

    glEnable(st->light);
    glLightfv(st->light, GL_AMBIENT, st->colours[0]);
    glLightfv(st->light, GL_DIFFUSE, st->colours[1]);
    glLightfv(st->light, GL_SPECULAR, st->colours[2]);
    glLightfv(st->light, GL_POSITION, st->position);
    draw_axes();
}

static void light_end() {
    LightState* st = section_state<LightState>();
    if (st && st->light >= 0) glDisable(st->light);
}

// light: one param (the light 0..7), splines of 9 colour and 3 direction channels.
SECTION_TYPE(26, light, LEAVES_LIGHTING,
             SECTION_HOOKS(nullptr, light_load, nullptr, light_exec, light_end),
             SECTION_SHAPE({needs(SHAPE_PARAMS, 1, "1 param needed"), needs(SHAPE_SPLINES, 2, "2 splines needed")}));
