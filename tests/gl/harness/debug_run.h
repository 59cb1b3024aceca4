// Running a production in debug mode, which pauses at its end instead of
// quitting: once enough frames are recorded, Escape is pressed until the
// engine has gone (a busy machine may still be loading at the first press).
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "harness/harness.h"

namespace harness {

// Recorded frames so far in a folder (0 while it does not exist).
inline int tga_count(const std::string& folder) {
    int n = 0;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tga") == 0) n++;
        }
        closedir(d);
    }
    return n;
}

// The engine process has not exited yet (a zombie waiting for the harness has).
inline bool process_running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_field, name, state;
    if (!(stat >> pid_field >> name >> state)) return false;
    return state != "Z" && state != "X";
}

// Runs `p` and ends it with Escape once `frames` frames exist.
inline RunResult run_debug(const Production& p, int frames = 6, int timeout_seconds = 60) {
    RunOptions o;
    o.timeout_seconds = timeout_seconds;
    o.while_running = [&p, frames](pid_t pid) {
        for (int i = 0; i < 600 && tga_count(p.path("video")) < frames; i++) usleep(100000);
        const std::string window = wait_for_window(p.window_name());
        for (int i = 0; i < 30 && process_running(pid); i++) {
            send_key(window, "Escape");
            usleep(1000000);
        }
    };
    return p.run(o);
}

}  // namespace harness
