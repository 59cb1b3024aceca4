// efxFog: fixed-function fog from the section's start to its end, in all layers.
#include "effects/effects_internal.h"

namespace {

// The mode decides which fields init uses: start and end for linear fog, density for the two
// exponential modes.
struct FogState : EffectState {
    GLenum mode = GL_LINEAR;
    float density = 0, start = 0, end = 0;
    float colour[4] = {0, 0, 0, 0};
};

}  // namespace

static void fog_load() {
    const Section& s = *current_section;
    FogState* st = section_state_make<FogState>();
    st->valid = false;
    if (!section_shape_holds(s)) return;
    // Params 0 to 3 are the fog colour as red, green, blue, alpha.
    for (int i = 0; i < 4; ++i) st->colour[i] = s.params[i];
    // Params past the count read as 0 (the section's params start zeroed).
    switch (param_int(s.params[4])) {
        // The mode param is truncated first, so -0.5, 0.9 and NaN all select linear fog.
        case 0:
            st->mode = GL_LINEAR;
            st->start = s.params[5];
            st->end = s.params[6];
            break;
        // Params 1.0 to 1.99 select GL_EXP; GL_EXP2 takes its density from the same param.
        case 1:
            st->mode = GL_EXP;
            st->density = s.params[5];
            break;
        case 2:
            st->mode = GL_EXP2;
            st->density = s.params[5];
            break;
        // Reached for any truncated mode other than 0, 1 or 2, such as 3 or -1.
        default:
            // Debug mode goes on without fog.
            section_error("invalid fog mode");
            return;
    }
    // Set only after a known mode, so a refused section makes both init and end return at once.
    st->valid = true;
}

static void fog_init() {
    const FogState* st = effect_state<FogState>();
    if (!st) return;
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, static_cast<GLint>(st->mode));
    glFogfv(GL_FOG_COLOR, st->colour);
    // GL keeps start, end and density separately; only the ones the chosen mode reads are set.
    if (st->mode == GL_LINEAR) {
        glFogf(GL_FOG_START, st->start);
        glFogf(GL_FOG_END, st->end);
    } else {
        glFogf(GL_FOG_DENSITY, st->density);
    }
}

// Guarded like init, so a refused section leaves GL_FOG as it found it.
static void fog_end() {
    const FogState* st = effect_state<FogState>();
    if (!st) return;
    glDisable(GL_FOG);
}

SECTION_TYPE(8, efxFog, LEAVES_FOG,
             SECTION_HOOKS(nullptr, fog_load, fog_init, nullptr, fog_end),
             SECTION_SHAPE({needs(SHAPE_PARAMS, 6, 7, "invalid number of params")}));
