// The particle, path, ray and sky box types, as the engine's type table takes them.
#include "scene3d/particles.h"

// Hands out the built-in section types as one list: a pointer to a function-local static table
// plus its length, so the table outlives every caller and nobody owns or frees it.
SectionTypeList particles_section_types() {
    // Each entry gives the type's name, a null first hook, the load, init, exec and end hooks
    // (null where a type has none), the GL state its sections leave changed, and the params,
    // strings and splines a section must supply, with the message shown when it does not.
    static const SectionType types[] = {
        {"particleMatrix2", nullptr, particlematrix2_load, particlematrix2_init, particlematrix2_exec,
         particlematrix2_end, LEAVES_COLOR | LEAVES_BLEND_FUNC,
         {{needs(SHAPE_PARAMS, 1, SHAPE_ANY, "at least 1 param needed"), needs(SHAPE_STRINGS, 9, "9 strings needed")}}},
        {"particleTex", nullptr, particletex_load, nullptr, particletex_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC,
         {{needs(SHAPE_PARAMS, 9, "9 params needed"), needs(SHAPE_STRINGS, 2, "2 strings needed")}}},
        {"pathway", nullptr, pathway_load, pathway_init, pathway_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC,
         {{needs(SHAPE_PARAMS, 5, "5 params needed"), needs(SHAPE_STRINGS, 1, "1 string needed"),
           needs(SHAPE_SPLINES, 1, "1 spline needed")}}},
        {"ray", nullptr, ray_load, nullptr, ray_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC,
         {{needs(SHAPE_PARAMS, 2, "2 params needed"), needs(SHAPE_SPLINES, 2, "2 splines needed")}}},
        {"macroBox", nullptr, macrobox_load, nullptr, macrobox_exec, nullptr,
         LEAVES_MATRICES | LEAVES_COLOR | LEAVES_BLEND_FUNC,
         {{needs(SHAPE_PARAMS, 6, "macrobox: 6 params needed"), needs(SHAPE_STRINGS, 1, "macrobox: 1 string needed")}}},
    };
    // The count comes from the array's own size, 5 here, so adding an entry needs no other change.
    return {types, static_cast<int>(sizeof types / sizeof types[0])};
}
