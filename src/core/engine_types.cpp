// The engine's assembly of the section types from every subsystem.
#include "core/core.h"
#include "core/types.h"
#include "effects/distortions.h"
#include "effects/effects.h"
#include "gfx/gfx.h"
#include "images/images.h"
#include "scene3d/scene3d.h"
#include "shaders/shaders.h"
#include "sound/sound.h"

// Gathers each subsystem's list of section types and hands them, in this fixed order, to
// section_types_assemble; vantor_main calls it first, before any script is read.
void engine_types_register() {
    const SectionTypeList lists[] = {
        core_section_types(),
        gfx_section_types(),
        distortion_section_types(),
        effects_section_types(),
        images_section_types(),
        scene3d_section_types(),
        shaders_section_types(),
        sound_section_types(),
    };
    // The count comes from the array itself, so adding a list above needs no other change.
    section_types_assemble(lists, static_cast<int>(sizeof lists / sizeof lists[0]));
}
