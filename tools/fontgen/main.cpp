// vantor-fontgen: writes the overlay font picture.
//   vantor-fontgen [output.tga]     (default data/fonts/font.tga)
#include <cstdio>

#include "fontgen.h"
#include "gfx/font.h"

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : FONT_OVERLAY_PATH;
    if (!fontgen_write(path)) {
        std::fprintf(stderr, "vantor-fontgen: cannot write '%s'\n", path);
        return 1;
    }
    return 0;
}
