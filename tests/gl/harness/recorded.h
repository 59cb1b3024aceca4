// Productions that record their frames, the clean run most tests expect of
// them, and the quadrant picture many of them draw.
#pragma once

#include <cstdio>
#include <string>

#include "harness/harness.h"

namespace harness {

// Loading section, font, recording folder and the script: records at 10
// frames a second until `end` seconds; `config` lines come before the sections.
inline void recorded_production(Production& p, const std::string& sections, float end = 0.3f,
                                const std::string& config = "") {
    p.loading_section();
    p.font();
    p.write("video/.keep", "");
    p.write("main.dsq", "demo_end " + std::to_string(end) + "\nrecord 1\nrecord_fps 10\nsound 0\n" + config +
                            sections);
}

// The line that follows an error met while a section was loading, starting,
// drawing or ending: which section, and the line of main.dsq its header is
// on (recorded_production puts the first section on line 5, after the
// `config` lines).
inline std::string in_section(const std::string& type, int layer, float start, float end, int line) {
    char text[256];
    snprintf(text, sizeof text, "  in section %s (layer %d, %f -> %f), './main.dsq' line %d\n", type.c_str(), layer,
             start, end, line);
    return text;
}

// Runs a production that must end by itself with exit code 0, nothing on
// standard error and at least one recorded frame.
inline RunResult run_ok(const Production& p, const RunOptions& o = {}) {
    RunResult r = p.run(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(r.frames.empty());
    return r;
}

// A w x h picture in four quadrants: red top-left, green top-right, blue
// bottom-left, white bottom-right.
inline Rgba quadrant(int x, int y, int w, int h) {
    if (y < h / 2) return x < w / 2 ? RED : GREEN;
    return x < w / 2 ? BLUE : WHITE;
}

}  // namespace harness
