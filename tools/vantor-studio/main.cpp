// vantor-studio: the production on a timeline in the browser, played by the
// engine beside this program and re-timed with the mouse (docs/studio.md).
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "studio/studio.h"
#include "vantor_version.h"

namespace {

// Turns the command line into StudioOptions and hands them to studio_run, whose result becomes the
// exit status. Arguments are scanned left to right: help and version print and exit with 0, the
// port options check and consume the next argument, and the one non-option argument names the
// production folder. A usage mistake prints a message and exits with 2, and a folder that cannot
// be resolved exits with 1. The engine is taken to be "vantor" in this executable's folder.
const char* const USAGE =
    "usage: vantor-studio PRODUCTION [--port N] [--no-browser] [--attach PORT]\n"
    "       vantor-studio --help | --version\n"
    "\n"
    "Shows the production in the folder PRODUCTION on a timeline in the browser\n"
    "and plays it in the engine: drag its sections to re-time them, and the\n"
    "change is written into their script lines. Prints the page's address\n"
    "(http://127.0.0.1:PORT/?token=...) and serves until interrupted.\n"
    "\n"
    "  --port N       the first port tried (default 28100; the next free one is taken)\n"
    "  --no-browser   do not open the page in a browser\n"
    "  --attach PORT  drive the engine already listening on 127.0.0.1:PORT in\n"
    "                 slave mode instead of starting one\n"
    "  -h, --help     print this help and exit\n"
    "  --version      print the version and exit\n";

// Accepts only a whole base-10 number from 1 to 65535; a null, empty or trailing-text value such
// as "80x" fails and leaves port untouched.
bool port_value(const char* text, int& port) {
    char* end = nullptr;
    const long v = text ? strtol(text, &end, 10) : 0;
    if (!text || !*text || *end || v < 1 || v > 65535) return false;
    port = static_cast<int>(v);
    return true;
}

// The argument and its leading space are printed only when arg is non-null, as when an option ends
// the command line.
int wrong(const char* what, const char* arg) {
    fprintf(stderr, "vantor-studio: %s%s%s; see vantor-studio --help\n", what, arg ? " " : "", arg ? arg : "");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    StudioOptions options;
    std::string production;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!strcmp(a, "-h") || !strcmp(a, "--help")) {
            fputs(USAGE, stdout);
            return 0;
        } else if (!strcmp(a, "--version")) {
            vantor_version_print("vantor-studio");
            return 0;
        } else if (!strcmp(a, "--port")) {
            if (!port_value(next, options.port)) return wrong("--port needs a port number (1 to 65535), not", next);
            // Skips the value just consumed.
            i++;
        } else if (!strcmp(a, "--attach")) {
            if (!port_value(next, options.attach_port)) return wrong("--attach needs a port number, not", next);
            i++;
        } else if (!strcmp(a, "--no-browser")) {
            options.open_browser = false;
        } else if (a[0] == '-' && a[1]) {
            return wrong("unknown option", a);
        } else if (production.empty()) {
            production = a;
        } else {
            return wrong("one production only, not also", a);
        }
    }
    if (production.empty()) return wrong("which production?", nullptr);
    char real[PATH_MAX];
    // Resolves the folder to an absolute path, so the studio sees a stable path whatever the
    // working directory.
    if (!realpath(production.c_str(), real)) {
        fprintf(stderr, "vantor-studio: production folder not found: '%s'\n", production.c_str());
        return 1;
    }
    options.production = real;
    // The engine is the vantor program beside this one.
    char self[PATH_MAX];
    // readlink adds no terminator, so one byte is kept free for it.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string folder = ".";
    if (n > 0) {
        self[n] = 0;
        folder = self;
        // For example, "/opt/v/bin/vantor-studio" gives "/opt/v/bin", so the engine is
        // "/opt/v/bin/vantor".
        folder = folder.substr(0, folder.rfind('/'));
    }
    options.engine = folder + "/vantor";
    return studio_run(options);
}
