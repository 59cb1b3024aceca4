// Running a production in debug mode, which pauses at its end instead of
// quitting: once enough frames are recorded, Escape is pressed until the
// engine has gone (a busy machine may still be loading at the first press).
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "harness/harness.h"

namespace harness {

// The engine process has not exited yet (a zombie waiting for the harness has).
inline bool process_running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_field, name, state;
    if (!(stat >> pid_field >> name >> state)) return false;
    return state != "Z" && state != "X";
}

// Polls until a window with exactly this title exists (a message box, for
// example), then returns its id ("" after the timeout). SDL's message box is
// found by xwininfo, not by xdotool's name search.
inline std::string wait_for_titled_window(const std::string& title, int timeout_seconds = 30) {
    for (int i = 0; i < timeout_seconds * 10; ++i) {
        const std::string cmd = "xwininfo -name '" + title + "' 2>/dev/null | awk '/Window id:/{print $4}'";
        FILE* f = popen(cmd.c_str(), "r");
        char buf[64] = "";
        const bool got = f && std::fgets(buf, sizeof buf, f);
        if (f) pclose(f);
        std::string id = got ? buf : "";
        while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
        if (!id.empty()) return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}

// Presses Escape until the engine has gone: a busy machine may still be
// loading at the first press, and a key sent before the window takes input
// is lost.
inline void escape_until_gone(const Production& p, pid_t pid) {
    const std::string window = wait_for_window(p.window_name());
    for (int i = 0; i < 30 && process_running(pid); i++) {
        send_key(window, "Escape");
        for (int j = 0; j < 10 && process_running(pid); j++) usleep(100000);
    }
}

// For RunOptions::while_running: once `frames` frames are recorded, ends the
// engine with escape_until_gone.
inline std::function<void(pid_t)> stop_after_frames(const Production& p, int frames) {
    return [&p, frames](pid_t pid) {
        for (int i = 0; i < 600 && tga_count(p.path("video")) < frames && process_running(pid); i++) usleep(100000);
        escape_until_gone(p, pid);
    };
}

// Runs `p` and ends it with Escape once `frames` frames exist.
inline RunResult run_debug(const Production& p, int frames = 6, int timeout_seconds = 60) {
    RunOptions o;
    o.timeout_seconds = timeout_seconds;
    o.while_running = stop_after_frames(p, frames);
    return p.run(o);
}

}  // namespace harness
