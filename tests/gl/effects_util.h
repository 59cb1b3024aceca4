// Shared pieces of the effect tests: a recording production and section text.
#pragma once

#include <cstdio>
#include <string>

#include "harness/harness.h"
#include "harness/recorded.h"

namespace effects_test {

// Loading section, font, recording folder and the script recording at 10
// frames a second until `end`.
inline void production(harness::Production& p, const std::string& sections, float end = 0.3f,
                       const std::string& config = "") {
    harness::recorded_production(p, sections, end, config);
}
using harness::run_ok;

// One section's text: header, times, layer and its other lines.
inline std::string section(const std::string& type, int layer, const std::string& lines, float start = 0,
                           float end = 10) {
    char times[64];
    std::snprintf(times, sizeof times, "start %g\nend %g\n", start, end);
    return "[" + type + "]\n" + times + "layer " + std::to_string(layer) + "\n" + lines;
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

}  // namespace effects_test
