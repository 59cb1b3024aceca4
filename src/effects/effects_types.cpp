// The effect section types, as the engine's type table takes them. Effects
// that blend keep the blend function they used, as the image types do: the
// default state does not include it, and every drawing type sets its own.
#include "effects/effects_internal.h"

SectionTypeList effects_section_types() {
    static const SectionType types[] = {
        // Blur and glow.
        {"efxBoxBlur", nullptr, boxblur_load, nullptr, boxblur_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC},
        {"efxGlow", nullptr, glow_load, nullptr, glow_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC},
        {"efxHighPassFilter", nullptr, highpass_load, nullptr, highpass_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC},
        {"efxRadialBlur", nullptr, radialblur_load, nullptr, radialblur_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC},
        {"efxRadialGlow", nullptr, radialglow_load, nullptr, radialglow_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC},
        // Accumulation and motion blur.
        {"efxAccum", nullptr, accum_load, nullptr, accum_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC},
        {"efxMotionBlur", nullptr, motionblur_load, motionblur_init, motionblur_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC},
        {"efxMotionBlurAccum", nullptr, motionblur_accum_load, motionblur_accum_init, motionblur_accum_exec,
         nullptr, LEAVES_NOTHING},
        // Colour, fade, fog and viewport.
        {"efxBlackWhite", blackwhite_preload, blackwhite_load, nullptr, blackwhite_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC},
        {"efxColor", nullptr, color_load, nullptr, color_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC},
        {"efxFader", nullptr, fader_load, nullptr, fader_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC},
        {"efxInverse", nullptr, nullptr, nullptr, inverse_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC},
        {"efxFog", nullptr, fog_load, fog_init, nullptr, fog_end, LEAVES_FOG},
        {"efxViewport", nullptr, viewport_load, nullptr, viewport_exec, nullptr, LEAVES_VIEWPORT | LEAVES_COLOR},
    };
    return {types, static_cast<int>(sizeof types / sizeof types[0])};
}
