// Shared pieces of the effect tests: a recording production and section text.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "harness/harness.h"

namespace effects_test {

// Loading section, font, recording folder and the script: records at 10
// frames a second until `end` seconds.
inline void production(harness::Production& p, const std::string& sections, float end = 0.3f,
                       const std::string& config = "") {
    p.loading_section();
    p.font();
    p.write("video/.keep", "");
    p.write("main.dsq", "demo_end " + std::to_string(end) + "\nrecord 1\nrecord_fps 10\nsound 0\n" + config +
                            sections);
}

// One section's text: header, times, layer and its other lines.
inline std::string section(const std::string& type, int layer, const std::string& lines, float start = 0,
                           float end = 10) {
    char times[64];
    std::snprintf(times, sizeof times, "start %g\nend %g\n", start, end);
    return "[" + type + "]\n" + times + "layer " + std::to_string(layer) + "\n" + lines;
}

inline harness::RunResult run_ok(const harness::Production& p, const harness::RunOptions& o = {}) {
    harness::RunResult r = p.run(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(r.frames.empty());
    return r;
}

// A flat colour exact in the 5-6-5 colours of a compressed upload, so a
// picture of it shows this colour whether the driver compresses it or not.
const harness::Rgba PICTURE{206, 101, 49, 255};

inline harness::Rgba rgb(int r, int g, int b) {
    auto c = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    return harness::Rgba{c(r), c(g), c(b), 255};
}

// The last recorded frame of a flat picture (layer 1) under the given sections.
inline harness::Image last_frame(const std::string& sections, const std::string& config = "",
                                 harness::Rgba colour = PICTURE) {
    harness::Production p;
    p.solid("pic.tga", 8, 8, colour);
    production(p, section("background", 1, "string pic.tga\n") + sections, 0.3f, config);
    harness::RunResult r = run_ok(p);
    return r.frame(r.frames.size() - 1);
}

// For RunOptions::while_running in debug mode, which pauses at the end
// instead of quitting: once `frames` frames are recorded, presses Escape until
// the engine has gone.
inline std::function<void(pid_t)> stop_after_frames(const harness::Production& p, int frames) {
    return [&p, frames](pid_t pid) {
        auto recorded = [&p]() {
            int n = 0;
            if (DIR* d = opendir(p.path("video").c_str())) {
                while (dirent* e = readdir(d)) {
                    const std::string name = e->d_name;
                    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tga") == 0) n++;
                }
                closedir(d);
            }
            return n;
        };
        auto running = [pid]() {
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string pid_field, name, state;
            if (!(stat >> pid_field >> name >> state)) return false;
            return state != "Z" && state != "X";
        };
        for (int i = 0; i < 400 && recorded() < frames; i++) usleep(100000);
        const std::string window = harness::wait_for_window(p.window_name());
        for (int i = 0; i < 30 && running(); i++) {
            harness::send_key(window, "Escape");
            usleep(1000000);
        }
    };
}

}  // namespace effects_test
