// The effect section types, as the engine's type table takes them. Effects
// that blend keep the blend function they used, as the image types do: the
// default state does not include it, and every drawing type sets its own.
#include "effects/effects_internal.h"

// Returns the fourteen effect types from a function-local static array with their count; entries
// are grouped by kind, and the count follows the array size.
SectionTypeList effects_section_types() {
    // Entry fields run name, preload, load, init, exec and end hooks, the state left changed, then
    // the shape. Shape counts given as two numbers are ranges: efxColor takes 3 or 4 params,
    // efxFog 6 or 7, efxViewport 1 or 2 splines, and efxBoxBlur accepts either a param or a
    // spline. efxInverse has no load and no shape, so nothing is checked before it draws. efxFog
    // has no exec: its init turns fog on and its end turns it off. efxMotionBlurAccum alone
    // declares that it leaves nothing changed.
    static const SectionType types[] = {
        // Blur and glow.
        {"efxBoxBlur", nullptr, boxblur_load, nullptr, boxblur_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC,
         {{needs(SHAPE_PARAMS | SHAPE_SPLINES, 1, "1 param or spline needed")}}},
        {"efxGlow", nullptr, glow_load, nullptr, glow_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC,
         {{needs(SHAPE_PARAMS, 5, "5 params needed")}}},
        {"efxHighPassFilter", nullptr, highpass_load, nullptr, highpass_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC,
         {{needs(SHAPE_STRINGS, 2, "2 strings needed")}}},
        {"efxRadialBlur", nullptr, radialblur_load, nullptr, radialblur_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC,
         {{needs(SHAPE_PARAMS, 10, "10 params needed")}}},
        {"efxRadialGlow", nullptr, radialglow_load, nullptr, radialglow_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC,
         {{needs(SHAPE_PARAMS, 14, "14 params needed")}}},
        // Accumulation and motion blur.
        {"efxAccum", nullptr, accum_load, nullptr, accum_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC,
         {{needs(SHAPE_PARAMS, 3, "3 params needed")}}},
        {"efxMotionBlur", nullptr, motionblur_load, motionblur_init, motionblur_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC,
         {{needs(SHAPE_PARAMS, 2, "2 params needed")}}},
        {"efxMotionBlurAccum", nullptr, motionblur_accum_load, motionblur_accum_init, motionblur_accum_exec,
         nullptr, LEAVES_NOTHING, {{needs(SHAPE_PARAMS, 1, "1 param needed")}}},
        // Colour, fade, fog and viewport.
        {"efxBlackWhite", blackwhite_preload, blackwhite_load, nullptr, blackwhite_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC,
         {{needs(SHAPE_PARAMS, 2, "2 params needed")}}},
        {"efxColor", nullptr, color_load, nullptr, color_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC,
         {{needs(SHAPE_PARAMS, 3, 4, "3 or 4 params needed")}}},
        {"efxFader", nullptr, fader_load, nullptr, fader_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC,
         {{needs(SHAPE_PARAMS, 8, "8 params needed")}}},
        {"efxInverse", nullptr, nullptr, nullptr, inverse_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC},
        {"efxFog", nullptr, fog_load, fog_init, nullptr, fog_end, LEAVES_FOG,
         {{needs(SHAPE_PARAMS, 6, 7, "invalid number of params")}}},
        {"efxViewport", nullptr, viewport_load, nullptr, viewport_exec, nullptr, LEAVES_VIEWPORT | LEAVES_COLOR,
         {{needs(SHAPE_SPLINES, 1, 2, "1 or 2 splines needed")}}},
    };
    // Fourteen here.
    return {types, static_cast<int>(sizeof types / sizeof types[0])};
}
