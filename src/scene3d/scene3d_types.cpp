// The 3D section types, as the engine's type table takes them. The object
// types draw through the layer passes, which leave the blend function at the
// last layer's and switch GL_LIGHT0 off after a flat or shaded pass, also when
// a light section had switched it on for the frame.
#include "scene3d/scene3d.h"

SectionTypeList scene3d_section_types() {
    static const SectionType types[] = {
        {"camera", nullptr, camera_load, nullptr, camera_exec, nullptr, LEAVES_MATRICES,
         {{needs(SHAPE_SPLINES, 1, "1 spline needed"), needs(SHAPE_PARAMS, 1, "1 float needed")}}},
        {"light", nullptr, light_load, nullptr, light_exec, light_end, LEAVES_LIGHTING,
         {{needs(SHAPE_PARAMS, 1, "1 param needed"), needs(SHAPE_SPLINES, 2, "2 splines needed")}}},
        {"objectMorph", nullptr, objectmorph_load, nullptr, objectmorph_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC | LEAVES_LIGHTING,
         {{needs(SHAPE_PARAMS, 2, "2 params needed"), needs(SHAPE_STRINGS, 2, SHAPE_ANY, "at least 2 strings needed")}}},
        {"objectShader", nullptr, objectshader_load, nullptr, objectshader_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC | LEAVES_LIGHTING,
         {{needs(SHAPE_PARAMS, 1, "1 param needed"), needs(SHAPE_STRINGS, 10, SHAPE_ANY, "10 strings needed")}}},
        {"objectShader2", nullptr, objectshader2_load, objectshader2_init, objectshader2_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC | LEAVES_LIGHTING,
         {{needs(SHAPE_PARAMS, 1, "ObjectShader: 1 param needed"), needs(SHAPE_STRINGS, 3, SHAPE_ANY, "ObjectShader: 6 strings needed")}}},
        {"paintex", nullptr, paintex_load, paintex_init, paintex_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC,
         {{needs(SHAPE_PARAMS, 1, "1 param needed"), needs(SHAPE_STRINGS, 2, "2 strings needed"),
           needs(SHAPE_SPLINES, 1, "1 spline needed")}}},
    };
    return {types, static_cast<int>(sizeof types / sizeof types[0])};
}
