// The particle, path, ray and sky box section types, run headless. A camera
// at (0, 0, 12) looks at the origin with a 45 degree field of view
// (panoramic 640 x 480: one unit at depth 0 is 36.2 pixels, the origin at
// pixel (320, 240)). Frames are recorded at 4 per second; frame i + 1 shows
// demo time i / 4.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "harness/debug_run.h"
#include "harness/frames.h"
#include "harness/harness.h"

using harness::Image;
using harness::PixelBox;
using harness::pixel_box;
using harness::points_3ds;
using harness::Production;
using harness::Rgba;
using harness::RunResult;

namespace {

constexpr float UNIT = 36.2f;           // pixels per unit at depth 0
constexpr float ASPECT = 16.0f / 9.0f;  // the picture's aspect ratio (panoramic)

const char* CAMERA = "[camera]\nstart 0\nend 100\nlayer 5\nparam 0\nspline cam.spl\n";

// The header keys and the camera (layer 5), then `sections`; records 4
// frames a second up to `end`.
void production(Production& p, const std::string& sections, float end, const std::string& keys = "") {
    p.loading_section();
    p.font();
    p.write("cam.spl", "0 0 12 0 0 0 0 0 0 45 0.1 500\n");
    p.write("main.dsq", "demo_end " + std::to_string(end) + "\nrecord 1\nrecord_fps 4\nsound 0\n" + keys +
                            CAMERA + sections);
}

// White copied into buffer 0, then the frame cleared: layers 1 and 2.
const char* WHITE_BUFFER_0 =
    "[efxFader]\nstart 0\nend 100\nlayer 1\nparam 1 1 1 1 1 1 1 1\n"
    "[saveBuffer]\nstart 0\nend 100\nlayer 2\nparam 0 1\n";

RunResult run(const Production& p) {
    RunResult r = p.run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return r;
}

bool is_red(Rgba c) { return c.r > 128 && c.g < 80 && c.b < 80; }

// The section text of a particleMatrix2 with its generate formula and an
// update formula of one line.
std::string matrix(const std::string& times, const std::string& params, const std::string& scene,
                   const std::string& generate, const std::string& update) {
    return "[particleMatrix2]\n" + times + "layer 6\nparam " + params + "\nstring " + scene + "\nstring " + generate +
           "\nstring " + update + "\nstring \nstring \nstring \nstring \nstring \nstring \n";
}

}  // namespace

// Three particles from one vertex, spread by their number n along x and
// lifted by count x 0.5; particle 1 is killed (life -1): it still counts,
// but only particles 0 and 2 are drawn, as red (white buffer 0 modulated by
// the colour) quads of half height 0.5 and half width 0.5 x the aspect
// ratio. The update formula's tx moves the whole system 1 unit right.
TEST(ParticleMatrix2, ParticlesPlacedByTheUpdateFormula) {
    Production p;
    p.write("emit.3ds", points_3ds({0, 0, 0}));
    production(p,
               std::string(WHITE_BUFFER_0) +
                   matrix("start 0\nend 10\n", "0", "emit.3ds", "rate=0;initialParticles=3;",
                          "x=n*4-4;y=count*0.5;z=0;size=0.5;red=1;green=0;blue=0;alpha=1;"
                          "life=if(equal(n,1),-1,1);tx=1;"),
               0.6f);
    RunResult r = run(p);
    ASSERT_GE(r.frames.size(), 3u);
    const Image f = harness::saved_frame(r, 2);
    const PixelBox left = pixel_box(f, 0, 0, 320, 480, is_red);
    const PixelBox right = pixel_box(f, 320, 0, 640, 480, is_red);
    const PixelBox middle = pixel_box(f, 320 - 40, 0, 320 + 80, 480, is_red);
    EXPECT_EQ(middle.count, 0);  // particle 1 is dead
    EXPECT_NEAR(left.cx(), 320 - 3 * UNIT, 2);
    EXPECT_NEAR(right.cx(), 320 + 5 * UNIT, 2);
    for (const PixelBox& b : {left, right}) {
        EXPECT_NEAR(b.cy(), 240 - 1.5f * UNIT, 2);
        EXPECT_NEAR(b.height(), UNIT, 3);
        EXPECT_NEAR(b.width(), ASPECT * UNIT, 3);
    }
}

// A missing emitter scene is reported with the type's message; in debug mode
// the section draws nothing and the engine goes on.
TEST(ParticleMatrix2, MissingSceneAndBadBuffer) {
    Production p;
    p.write("emit.3ds", points_3ds({0, 0, 0}));
    production(p,
               matrix("start 0\nend 10\n", "0", "nothing.3ds", "rate=1;", "x=0;") +
                   matrix("start 0\nend 10\n", "12", "emit.3ds", "rate=1;", "x=0;"),
               0.6f, "debug 1\n");
    RunResult r = harness::run_debug(p, 2);
    EXPECT_NE(r.err.find("particleMatrix2: Error loading nothing.3ds"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("particleMatrix2: render-to-texture buffer 12 does not exist (0 to 9)"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("GL state guard"), std::string::npos) << r.err;
}

// A formula error is reported in every frame it happens (the generate
// formula divides by zero from 0.25 s on), and a runaway rate stops at the
// cap with one warning per activation.
TEST(ParticleMatrix2, FormulaErrorsEveryFrameAndTheCap) {
    Production p;
    p.write("emit.3ds", points_3ds({0, 0, 0}));
    production(p,
               std::string(WHITE_BUFFER_0) +
                   matrix("start 0\nend 10\n", "0", "emit.3ds", "rate=1/below(t,0.2);", "x=0;life=0;") +
                   matrix("start 0\nend 10\n", "0", "emit.3ds", "rate=1000000000;", "life=0;"),
               10, "debug 1\n");
    RunResult r = harness::run_debug(p, 4, 120);
    const std::string message =
        "particleMatrix2: particles_generate: Expression evaluation Error (20): rate=1/below(t,0.2);";
    int reports = 0;
    for (size_t at = r.err.find(message); at != std::string::npos; at = r.err.find(message, at + 1)) ++reports;
    EXPECT_GE(reports, 2) << r.err;
    const std::string warning = "particleMatrix2: more than 1000000 particles, the rest of the emission is dropped";
    const size_t first = r.err.find(warning);
    EXPECT_NE(first, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(warning, first + 1), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("GL state guard"), std::string::npos) << r.err;
}
