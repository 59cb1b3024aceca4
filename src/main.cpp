// Entry point of the engine: the data folder is the first argument.
// --help and --version are answered here; anything else starting with '-'
// is a mistake ("--" ends the options, for a folder whose name starts '-').
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core.h"
#include "vantor_version.h"

namespace {

// Printed to stdout by -h and --help; the exit status 2 it lists is what main returns for each bad
// option, and 0 after help or version.
const char* const USAGE =
    "usage: vantor [--set KEY=VALUE]... [PRODUCTION]\n"
    "       vantor --help | --version\n"
    "\n"
    "Plays the production (demo) in the folder PRODUCTION: reads every script\n"
    "(*.dsq) below it, opens the window the scripts ask for, loads and plays.\n"
    "Without PRODUCTION the folder of this program is played.\n"
    "Escape or closing the window ends it; 's' saves a screenshot.\n"
    "Exit status 0 after a normal run, 1 after an error in the production,\n"
    "2 for a wrong command line.\n"
    "\n"
    "  --set KEY=VALUE  set a configuration key over what the scripts say,\n"
    "                   also when a watched script is read again (repeatable:\n"
    "                   --set slave=1 --set debug=1)\n"
    "  -h, --help       print this help and exit\n"
    "  --version        print the version and exit\n";

}  // namespace

// All options are handled in one pass before vantor_main runs, so a bad one exits with 2 having
// started nothing. The rest go on, in order, as a fresh argv: `vantor --set debug=1 demo` calls
// vantor_main(2, {"vantor", "demo", nullptr}).
int main(int argc, char** argv) {
    // The program name, then the arguments that are not options, in order.
    std::vector<char*> args{argv[0]};
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // A lone "-" and every argument after "--" count as plain arguments, even when they start
        // with '-'.
        if (!options || a[0] != '-' || a[1] == '\0') {
            args.push_back(argv[i]);
        } else if (!strcmp(a, "--")) {
            options = false;
        } else if (!strcmp(a, "--set") || !strncmp(a, "--set=", 6)) {
            // For "--set=K=V" the value follows the '='. For "--set" a[5] is the terminator, so
            // the next argument is consumed; a trailing "--set" leaves it null.
            const char* assignment = a[5] == '=' ? a + 6 : (i + 1 < argc ? argv[++i] : nullptr);
            std::string error;
            if (!assignment) {
                fprintf(stderr, "vantor: --set needs KEY=VALUE; see vantor --help\n");
                return 2;
            }
            if (!config_override_add(assignment, error)) {
                fprintf(stderr, "vantor: --set %s: %s; see vantor --help\n", assignment, error.c_str());
                return 2;
            }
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
    // argv-style terminator; the count handed on leaves it out.
    args.push_back(nullptr);
    return vantor_main(static_cast<int>(args.size()) - 1, args.data());
}
