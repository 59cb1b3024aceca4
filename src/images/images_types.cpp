// The image section types, as the engine's type table takes them.
#include "images/images.h"

// Each draws with its section's blend line, whose blend function stays set
// (blending itself is switched off again).
SectionTypeList images_section_types() {
    static const SectionType types[] = {
        {"background", nullptr, background_load, nullptr, background_exec, nullptr, LEAVES_BLEND_FUNC},
        {"image", nullptr, image_load, nullptr, image_exec, nullptr, LEAVES_BLEND_FUNC},
        {"image2D", nullptr, image2d_load, nullptr, image2d_exec, nullptr, LEAVES_BLEND_FUNC},
        {"imageMatrix", nullptr, imagematrix_load, nullptr, imagematrix_exec, nullptr, LEAVES_BLEND_FUNC},
        {"imagePart", nullptr, imagepart_load, nullptr, imagepart_exec, nullptr, LEAVES_BLEND_FUNC},
    };
    return {types, static_cast<int>(sizeof types / sizeof types[0])};
}
