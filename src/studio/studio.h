// Vantor Studio: the production on a timeline in the browser. The server
// answers the page's HTTP API (docs/studio.md) on 127.0.0.1 only, keeps the
// production model, and drives the engine.
#pragma once

#include <string>

constexpr int STUDIO_PORT_DEFAULT = 28100;

struct StudioOptions {
    std::string production;    // the production folder
    std::string engine;        // the vantor program
    int port = STUDIO_PORT_DEFAULT;  // the first port tried; the next free one is taken
    bool open_browser = true;  // when there is a display
    int attach_port = 0;       // drive the engine already listening there (0: start one)
};

// Runs the studio until SIGINT or SIGTERM: reads the production, starts (or
// attaches to) the engine, prints "Vantor Studio: http://127.0.0.1:PORT/?token=TOKEN"
// and serves. Returns the exit status; a failure to start is printed on
// standard error.
int studio_run(const StudioOptions& options);
