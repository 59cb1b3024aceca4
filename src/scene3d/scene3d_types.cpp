// The 3D section types, as the engine's type table takes them.
#include "scene3d/scene3d.h"

SectionTypeList scene3d_section_types() {
    static const SectionType types[] = {
        {"camera", nullptr, camera_load, nullptr, camera_exec, nullptr, LEAVES_MATRICES},
        {"light", nullptr, light_load, nullptr, light_exec, light_end, LEAVES_LIGHTING},
        {"objectMorph", nullptr, objectmorph_load, nullptr, objectmorph_exec, nullptr, LEAVES_COLOR},
    };
    return {types, static_cast<int>(sizeof types / sizeof types[0])};
}
