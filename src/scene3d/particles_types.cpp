// The particle, path, ray and sky box types, as the engine's type table takes them.
#include "scene3d/particles.h"

SectionTypeList particles_section_types() {
    static const SectionType types[] = {
        {"particleMatrix2", nullptr, particlematrix2_load, particlematrix2_init, particlematrix2_exec,
         particlematrix2_end, LEAVES_COLOR | LEAVES_BLEND_FUNC},
        {"particleTex", nullptr, particletex_load, nullptr, particletex_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC},
        {"pathway", nullptr, pathway_load, pathway_init, pathway_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC},
        {"ray", nullptr, ray_load, nullptr, ray_exec, nullptr, LEAVES_COLOR | LEAVES_BLEND_FUNC},
        {"macroBox", nullptr, macrobox_load, nullptr, macrobox_exec, nullptr,
         LEAVES_MATRICES | LEAVES_COLOR | LEAVES_BLEND_FUNC},
    };
    return {types, static_cast<int>(sizeof types / sizeof types[0])};
}
