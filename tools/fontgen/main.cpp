// vantor-fontgen: writes the overlay font picture.
//   vantor-fontgen [output.tga]     (default data/fonts/font.tga)
#include <cstdio>
#include <cstring>

#include "fontgen.h"
#include "gfx/font.h"
#include "vantor_version.h"

namespace {

const char* const USAGE =
    "usage: vantor-fontgen [FILE]\n"
    "       vantor-fontgen --help | --version\n"
    "\n"
    "Draws the engine's overlay font (16 x 16 cells of 16 x 16 pixels) and writes\n"
    "it as a TGA picture to FILE, by default data/fonts/font.tga, the place where\n"
    "the engine looks for it below a production's folder.\n"
    "Exit status 0, 1 when FILE cannot be written, 2 for a wrong command line.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "  --version      print the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
    const char* path = nullptr;
    // After "--" every argument counts as the file, even one starting with '-'.
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // A lone "-" has nothing after its dash and is taken as a file name.
        if (!options || a[0] != '-' || a[1] == '\0') {
            // A second file name is a wrong command line, exit status 2.
            if (path) {
                std::fprintf(stderr, "vantor-fontgen: more than one file: '%s'; see vantor-fontgen --help\n", a);
                return 2;
            }
            path = a;
        } else if (!std::strcmp(a, "--")) {
            options = false;
        } else if (!std::strcmp(a, "-h") || !std::strcmp(a, "--help")) {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (!std::strcmp(a, "--version")) {
            vantor_version_print("vantor-fontgen");
            return 0;
        } else {
            std::fprintf(stderr, "vantor-fontgen: unknown option '%s'; see vantor-fontgen --help\n", a);
            return 2;
        }
    }
    // Without a FILE argument the picture goes to the path taken from gfx/font.h.
    if (!path) path = FONT_OVERLAY_PATH;
    // Only a failed write gives exit status 1, as the usage text says.
    if (!fontgen_write(path)) {
        std::fprintf(stderr, "vantor-fontgen: cannot write '%s'\n", path);
        return 1;
    }
    return 0;
}
