// Small helpers every effect shares: progress, counts, the section's blend.
#include "effects/effects_internal.h"

#include <cmath>

float effect_progress(const Section& s) {
    // The negated test also sends NaN and negative durations to 1.
    if (!(s.duration > 0)) return 1.0f;
    return s.run_time / s.duration;
}

int param_int(float value) {
    // The bounds keep the cast defined: 3.9 gives 3, -3.9 gives -3, 3e9 gives 0.
    if (!std::isfinite(value) || value <= -2147483648.0f || value >= 2147483648.0f) return 0;
    return static_cast<int>(value);
}

void effect_blend_apply(const Section& s) {
    if (!s.blend_enabled) return;
    glEnable(GL_BLEND);
    glBlendFunc(s.blend_src, s.blend_dst);
}

void effect_blend_release(const Section& s) {
    // Tests the same flag as the apply step.
    if (s.blend_enabled) glDisable(GL_BLEND);
}
