// Shared pieces of the effect tests: a recording production and section text.
#pragma once

#include <cstdio>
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

}  // namespace effects_test
