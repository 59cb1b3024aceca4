// Entry point of the engine: the data folder is the first argument.
// --help and --version are answered here; anything else starting with '-'
// is a mistake ("--" ends the options, for a folder whose name starts '-').
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core.h"
#include "vantor_version.h"

namespace {

const char* const USAGE =
    "usage: vantor [PRODUCTION]\n"
    "       vantor --help | --version\n"
    "\n"
    "Plays the production (demo) in the folder PRODUCTION: reads every script\n"
    "(*.dsq) below it, opens the window the scripts ask for, loads and plays.\n"
    "Without PRODUCTION the folder of this program is played.\n"
    "Escape or closing the window ends it; 's' saves a screenshot.\n"
    "Exit status 0 after a normal run, 1 after an error in the production,\n"
    "2 for a wrong command line.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "  --version      print the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
    // The program name, then the arguments that are not options, in order.
    std::vector<char*> args{argv[0]};
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!options || a[0] != '-' || a[1] == '\0') {
            args.push_back(argv[i]);
        } else if (!strcmp(a, "--")) {
            options = false;
        } else if (!strcmp(a, "-h") || !strcmp(a, "--help")) {
            fputs(USAGE, stdout);
            return 0;
        } else if (!strcmp(a, "--version")) {
            vantor_version_print("vantor");
            return 0;
        } else {
            fprintf(stderr, "vantor: unknown option '%s'; see vantor --help\n", a);
            return 2;
        }
    }
    args.push_back(nullptr);
    return vantor_main(static_cast<int>(args.size()) - 1, args.data());
}
