// The image section types, as the engine's type table takes them.
#include "images/images.h"

SectionTypeList images_section_types() {
    static const SectionType types[] = {
        {"background", nullptr, background_load, nullptr, background_exec, nullptr},
        {"image", nullptr, image_load, nullptr, image_exec, nullptr},
        {"image2D", nullptr, image2d_load, nullptr, image2d_exec, nullptr},
        {"imageMatrix", nullptr, imagematrix_load, nullptr, imagematrix_exec, nullptr},
        {"imagePart", nullptr, imagepart_load, nullptr, imagepart_exec, nullptr},
    };
    return {types, static_cast<int>(sizeof types / sizeof types[0])};
}
