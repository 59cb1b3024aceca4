// The image section types, as the engine's type table takes them.
#include "images/images.h"

// Each draws with its section's blend line, whose blend function stays set
// (blending itself is switched off again).
SectionTypeList images_section_types() {
    static const SectionType types[] = {
        {"background", nullptr, background_load, nullptr, background_exec, nullptr, LEAVES_BLEND_FUNC,
         {{needs(SHAPE_STRINGS, 1, "1 string needed")}}},
        {"image", nullptr, image_load, nullptr, image_exec, nullptr, LEAVES_BLEND_FUNC,
         {{needs(SHAPE_STRINGS, 1, "image: 1 string needed"), needs(SHAPE_SPLINES, 1, "image: 1 spline needed")}}},
        {"image2D", nullptr, image2d_load, nullptr, image2d_exec, nullptr, LEAVES_BLEND_FUNC,
         {{needs(SHAPE_STRINGS, 1, "1 string needed"),
           needs(SHAPE_SPLINES, 0, 1, "Found %i splines, but only needed 1")}}},
        {"imageMatrix", nullptr, imagematrix_load, nullptr, imagematrix_exec, nullptr, LEAVES_BLEND_FUNC,
         {{needs(SHAPE_PARAMS, 5, "imageMatrix: 5 params needed"), needs(SHAPE_STRINGS, 1, "imageMatrix: 1 string needed"),
           needs(SHAPE_SPLINES, 2, "imageMatrix: 2 splines needed")}}},
        {"imagePart", nullptr, imagepart_load, nullptr, imagepart_exec, nullptr, LEAVES_BLEND_FUNC,
         {{needs(SHAPE_PARAMS, 2, "2 params needed"), needs(SHAPE_STRINGS, 1, "1 string needed"),
           needs(SHAPE_SPLINES, 1, "1 spline needed")}}},
    };
    return {types, static_cast<int>(sizeof types / sizeof types[0])};
}
