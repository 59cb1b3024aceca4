// The distortion section types, as the engine's type table takes them.
#include "effects/distortions.h"

// Returns the four distortion types from a function-local static array, so the list stays valid
// after the call, together with their count.
SectionTypeList distortion_section_types() {
    // Each entry holds the name, the preload, load, init, exec and end hooks, the state the type
    // leaves changed, and the counts its shape needs; only efxDeform has a preload, no entry has
    // init or end, and efxSwirl needs both 3 params and a spline.
    static const SectionType types[] = {
        {"efxDeform", efxdeform_preload, efxdeform_load, nullptr, efxdeform_exec, nullptr, LEAVES_MATRICES | LEAVES_BLEND_FUNC,
         {{needs(SHAPE_PARAMS, 3, "3 params needed")}}},
        {"efxSwirl", nullptr, efxswirl_load, nullptr, efxswirl_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC,
         {{needs(SHAPE_PARAMS, 3, "3 params needed"), needs(SHAPE_SPLINES, 1, "1 spline needed")}}},
        {"efxRenderMesh", nullptr, efxrendermesh_load, nullptr, efxrendermesh_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC,
         {{needs(SHAPE_PARAMS, 3, "3 params needed")}}},
        {"efxRenderMesh2", nullptr, efxrendermesh2_load, nullptr, efxrendermesh2_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC,
         {{needs(SHAPE_STRINGS, 2, "2 strings needed (equation for deformation and RGBA variation)")}}},
    };
    // The element count comes from the array size, 4 here, so adding an entry needs no other
    // change.
    return {types, static_cast<int>(sizeof types / sizeof types[0])};
}
