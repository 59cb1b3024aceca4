// The 3D section types, as the engine's type table takes them. The object
// types draw through the layer passes, which leave the blend function at the
// last layer's and switch GL_LIGHT0 off after a flat or shaded pass, also when
// a light section had switched it on for the frame.
#include "scene3d/scene3d.h"

SectionTypeList scene3d_section_types() {
    static const SectionType types[] = {
        {"camera", nullptr, camera_load, nullptr, camera_exec, nullptr, LEAVES_MATRICES},
        {"light", nullptr, light_load, nullptr, light_exec, light_end, LEAVES_LIGHTING},
        {"objectMorph", nullptr, objectmorph_load, nullptr, objectmorph_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC | LEAVES_LIGHTING},
        {"objectShader", nullptr, objectshader_load, nullptr, objectshader_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC | LEAVES_LIGHTING},
        {"objectShader2", nullptr, objectshader2_load, objectshader2_init, objectshader2_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC | LEAVES_LIGHTING},
        {"paintex", nullptr, paintex_load, paintex_init, paintex_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC},
    };
    return {types, static_cast<int>(sizeof types / sizeof types[0])};
}
