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
#include "harness/recorded.h"

using harness::Image;
using harness::PixelBox;
using harness::pixel_box;
using harness::points_3ds;
using harness::Production;
using harness::Rgba;
using harness::RunResult;
using harness::is_blue;
using harness::is_red;
using harness::run_ok;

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



// The section text of a particleMatrix2 with its generate formula and an
// update formula of one line.
std::string matrix(const std::string& times, const std::string& params, const std::string& scene,
                   const std::string& generate, const std::string& update, int layer = 6) {
    return "[particleMatrix2]\n" + times + "layer " + std::to_string(layer) + "\nparam " + params + "\nstring " + scene + "\nstring " + generate +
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
    RunResult r = run_ok(p);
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

// The depth flag: with 0 the particles are depth-tested (and write depth),
// so a red particle behind a green one near the camera is hidden; with one
// param (flag 1) the depth test is off and the red particle shows in front.
TEST(ParticleMatrix2, DepthFlag) {
    Production p;
    p.write("emit.3ds", points_3ds({0, 0, 0}));
    const std::string red = "y=0;z=0;size=0.3;red=1;green=0;blue=0;alpha=1;";
    production(p,
               std::string(WHITE_BUFFER_0) +
                   matrix("start 0\nend 10\n", "0 0", "emit.3ds", "initialParticles=2;",
                          "x=n*6-3;y=0;z=2;size=1;red=0;green=1;blue=0;alpha=1;", 6) +
                   matrix("start 0\nend 10\n", "0 0", "emit.3ds", "initialParticles=1;", "x=-3;" + red, 7) +
                   matrix("start 0\nend 10\n", "0", "emit.3ds", "initialParticles=1;", "x=3;" + red, 8),
               0.6f);
    RunResult r = run_ok(p);
    ASSERT_GE(r.frames.size(), 3u);
    const Image f = harness::saved_frame(r, 2);
    EXPECT_TRUE(harness::near(f, static_cast<int>(320 - 3 * UNIT), 240, harness::GREEN));
    EXPECT_TRUE(harness::near(f, static_cast<int>(320 + 3 * UNIT), 240, harness::RED));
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
// formula divides by zero from 0.25 s on), a runaway rate stops at the cap
// with one warning per activation, and an endless loop in the update formula
// ends with an error instead of hanging the engine.
TEST(ParticleMatrix2, FormulaErrorsEveryFrameAndTheCap) {
    Production p;
    p.write("emit.3ds", points_3ds({0, 0, 0}));
    production(p,
               std::string(WHITE_BUFFER_0) +
                   matrix("start 0\nend 10\n", "0", "emit.3ds", "rate=1/below(t,0.2);", "x=0;life=0;") +
                   matrix("start 0\nend 10\n", "0", "emit.3ds", "rate=1000000000;", "life=0;") +
                   matrix("start 0\nend 10\n", "0", "emit.3ds", "rate=0;initialParticles=50;",
                          "for(i=0,1,i=i+1,x=i);"),
               10, "debug 1\n");
    RunResult r = harness::run_debug(p, 4, 120);
    const std::string message =
        "particleMatrix2: particles_generate: Expression evaluation Error (20): rate=1/below(t,0.2);";
    int reports = 0;
    for (size_t at = r.err.find(message); at != std::string::npos; at = r.err.find(message, at + 1)) ++reports;
    EXPECT_GE(reports, 2) << r.err;
    // A formula that loops for ever is stopped by the loop limits (code 18).
    EXPECT_NE(r.err.find("particleMatrix2: particles_update: Expression evaluation Error (18): for(i=0,1,i=i+1,x=i);"),
              std::string::npos)
        << r.err;
    const std::string warning = "particleMatrix2: more than 1000000 particles, the rest of the emission is dropped";
    const size_t first = r.err.find(warning);
    EXPECT_NE(first, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(warning, first + 1), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("GL state guard"), std::string::npos) << r.err;
}

namespace {

// A 16 x 16 picture in quadrants: red top left, green top right, blue bottom
// left, and a dark one (mean 40, no particles) bottom right.
Rgba quadrant(int x, int y) {
    if (y < 8) return x < 8 ? Rgba{255, 0, 0, 255} : Rgba{0, 255, 0, 255};
    return x < 8 ? Rgba{0, 0, 255, 255} : Rgba{40, 40, 40, 255};
}
bool is_green(Rgba c) { return c.g > 128 && c.r < 80 && c.b < 80; }
bool is_lit(Rgba c) { return c.r > 30 || c.g > 30 || c.b > 30; }

}  // namespace

// At 0.25 units a pixel the picture is 4 units square; its particles sit
// at the pixels' corners, so it stands half a pixel (0.125 units) left of
// and above its translation. Recorded at 8 frames a second: frame k shows
// demo time k / 8, and a section's hooks see the run time of the frame
// before. Left (x = -4, 0 to 4 s, spread 8), the particles assemble the
// picture by the section's end (direction 1: f is 0.003 in its last frame);
// right (x = +4, 4.25 to 5.5 s, spread 20) they start on it (f = 0) and fly
// apart (direction 0).
TEST(ParticleTex, AssemblesAndScatters) {
    Production p;
    p.picture("pic.tga", 16, 16, quadrant);
    p.solid("brush.tga", 8, 8, Rgba{255, 255, 255, 255});
    p.loading_section();
    p.font();
    p.write("cam.spl", "0 0 12 0 0 0 0 0 0 45 0.1 500\n");
    p.write("main.dsq",
            std::string("demo_end 5.1\nrecord 1\nrecord_fps 8\nsound 0\n") + CAMERA +
                "[particleTex]\nstart 0\nend 4.01\nlayer 6\nparam 0.25 0.125 8 -4 0 0 1 1 1\n"
                "string pic.tga\nstring brush.tga\n"
                "[particleTex]\nstart 4.25\nend 5.5\nlayer 6\nparam 0.25 0.125 20 4 0 0 1 1 0\n"
                "string pic.tga\nstring brush.tga\n");
    RunResult r = run_ok(p);
    ASSERT_GE(r.frames.size(), 41u);
    const float half_pixel = 0.125f * UNIT;
    // The picture, upright (row 0 at the top, column 0 on the left), centred
    // on (cx, 240); returns its red pixel count.
    auto assembled = [&](const Image& f, float cx, const char* what) {
        const float x = cx - half_pixel, y = 240 - half_pixel;
        const PixelBox red = pixel_box(f, 0, 0, 640, 480, is_red);
        const PixelBox green = pixel_box(f, 0, 0, 640, 480, is_green);
        const PixelBox blue = pixel_box(f, 0, 0, 640, 480, is_blue);
        const PixelBox dark = pixel_box(f, static_cast<int>(x + 4), static_cast<int>(y + 4),
                                        static_cast<int>(x + 2 * UNIT - 4), static_cast<int>(y + 2 * UNIT - 4), is_lit);
        EXPECT_NEAR(red.cx(), x - UNIT, 2) << what;
        EXPECT_NEAR(red.cy(), y - UNIT, 2) << what;
        EXPECT_NEAR(red.width(), 2 * UNIT, 3) << what;
        EXPECT_NEAR(red.height(), 2 * UNIT, 3) << what;
        EXPECT_NEAR(green.cx(), x + UNIT, 2) << what;
        EXPECT_NEAR(green.cy(), y - UNIT, 2) << what;
        EXPECT_NEAR(blue.cx(), x - UNIT, 2) << what;
        EXPECT_NEAR(blue.cy(), y + UNIT, 2) << what;
        EXPECT_EQ(dark.count, 0) << what;
        return red.count;
    };
    const int picture_red = assembled(harness::saved_frame(r, 34), 320 + 4 * UNIT, "direction 0 at the start");
    EXPECT_NEAR(assembled(harness::saved_frame(r, 32), 320 - 4 * UNIT, "direction 1 at the end"), picture_red,
                picture_red / 20);
    // Scattered: little of the picture where it will be, or was.
    const struct {
        size_t frame;
        float cx;
    } scattered[] = {{1, 320 - 4 * UNIT}, {40, 320 + 4 * UNIT}};
    const int half = static_cast<int>(2 * UNIT) + 4;
    for (const auto& c : scattered) {
        const Image f = harness::saved_frame(r, c.frame);
        const int inside =
            pixel_box(f, static_cast<int>(c.cx) - half, 240 - half, static_cast<int>(c.cx) + half, 240 + half, is_red)
                .count;
        EXPECT_LT(inside, picture_red / 4) << "frame " << c.frame;
        EXPECT_GT(pixel_box(f, 0, 0, 640, 480, is_lit).count, 0) << "frame " << c.frame;
    }
}

// A straight ray of one segment from (-4, -2) to (4, 2), thickness 3, red:
// the line is lit from end to end and nowhere else; a second ray of
// thickness 0 (from (-4, 3) to (4, 3)) draws nothing.
TEST(Ray, BetweenTwoPoints) {
    Production p;
    p.write("ray.spl", "-4 -2 0 4 2 0 0 3 0 1\n");
    p.write("flat.spl", "-4 3 0 4 3 0 0 0 0 1\n");
    p.write("red.spl", "1 0 0\n");
    production(p,
               "[ray]\nstart 0\nend 10\nlayer 6\nparam 1 1\nspline ray.spl\nspline red.spl\n"
               "[ray]\nstart 0\nend 10\nlayer 6\nparam 1 4\nspline flat.spl\nspline red.spl\n",
               0.6f);
    RunResult r = run_ok(p);
    ASSERT_GE(r.frames.size(), 3u);
    const Image f = harness::saved_frame(r, 2);
    for (float s : {-0.95f, -0.5f, 0.0f, 0.5f, 0.95f}) {
        const int x = static_cast<int>(std::lround(320 + s * 4 * UNIT)), y = static_cast<int>(std::lround(240 - s * 2 * UNIT));
        EXPECT_TRUE(is_red(f.at(x, y))) << "along the ray at " << s;
        EXPECT_FALSE(is_lit(f.at(x, y - 8))) << "above the ray at " << s;
    }
    EXPECT_FALSE(is_lit(f.at(static_cast<int>(320 + 4.5f * UNIT), static_cast<int>(240 - 2.25f * UNIT))));
    const PixelBox all = pixel_box(f, 0, 0, 640, 480, is_lit);
    EXPECT_NEAR(all.x0, 320 - 4 * UNIT, 3);
    EXPECT_NEAR(all.x1, 320 + 4 * UNIT, 3);
    EXPECT_NEAR(all.y0, 240 - 2 * UNIT, 3);
    EXPECT_NEAR(all.y1, 240 + 2 * UNIT, 3);
}

// 10 particles a second along a path from (-4, 3) to (4, 3) over 1 s: in
// the frame whose hooks see 0.5 s, particles 0 to 5 shine green from x = -4
// to x = 0 (quads of half side 0.1).
TEST(Pathway, TrailAlongItsPath) {
    Production p;
    p.solid("dot.tga", 8, 8, Rgba{255, 255, 255, 255});
    p.write("path.spl", "-4 3 0\n4 3 0\n");
    production(p, "[pathway]\nstart 0\nend 1\nlayer 6\nparam 10 0.1 0 1 0\nstring dot.tga\nspline path.spl\n", 0.8f);
    RunResult r = run_ok(p);
    ASSERT_GE(r.frames.size(), 4u);
    const Image f = harness::saved_frame(r, 3);
    const PixelBox trail = pixel_box(f, 0, 0, 640, 480, is_green);
    EXPECT_NEAR(trail.x0, 320 - 4.1f * UNIT, 2);
    EXPECT_NEAR(trail.x1, 320 + 0.1f * UNIT, 2);
    EXPECT_NEAR(trail.cy(), 240 - 3 * UNIT, 2);
    EXPECT_NEAR(trail.height(), 0.2f * UNIT, 2);
    // Six quads, 0.8 units apart: six separate runs of green along the row.
    int runs = 0;
    const int y = static_cast<int>(trail.cy());
    for (int x = 1; x < 640; ++x) runs += is_green(f.at(x, y)) && !is_green(f.at(x - 1, y));
    EXPECT_EQ(runs, 6);
}

// A blue picture on the box around the camera fills the frame, with the ray
// (drawn after it, under the camera the box put back) on top; then buffer 0
// on every face instead, its colours shown as they are (the buffers
// modulate: the box is drawn white over them).
TEST(MacroBox, PictureOrBufferAroundTheCamera) {
    Production p;
    p.solid("blue.tga", 16, 16, Rgba{0, 0, 255, 255});
    p.write("ray.spl", "-4 -2 0 4 2 0 0 3 0 1\n");
    p.write("red.spl", "1 0 0\n");
    production(p,
               std::string(WHITE_BUFFER_0) +
                   "[macroBox]\nstart 0\nend 0.5\nlayer 6\nparam 2 1 1 0 1 0\nstring blue.tga\n"
                   "[macroBox]\nstart 0.5\nend 10\nlayer 6\nparam 1 1 1 0 2 0\nstring blue.tga\n"
                   "[ray]\nstart 0\nend 10\nlayer 7\nparam 1 1\nspline ray.spl\nspline red.spl\n",
               0.8f);
    RunResult r = run_ok(p);
    ASSERT_GE(r.frames.size(), 4u);
    const Image blue = harness::saved_frame(r, 1);
    for (int y : {64, 240, 416}) {  // the viewport: rows 60 to 419
        for (int x : {20, 320, 620}) {
            if (x == 320 && y == 240) continue;  // the ray
            EXPECT_TRUE(harness::near(blue, x, y, harness::BLUE)) << x << ", " << y;
        }
    }
    // The buffer holds white in the viewport's part only: the faces show
    // the rest of it black.
    const Image white = harness::saved_frame(r, 3);
    const int lit = pixel_box(white, 0, 60, 640, 420, [](Rgba c) { return c.r > 200 && c.g > 200 && c.b > 200; }).count;
    EXPECT_GT(lit, 640 * 360 / 4);
    EXPECT_LT(lit, 640 * 360);
    // The ray on top, under the camera's matrices again: red added to the
    // box, and the box beside it.
    const int x = static_cast<int>(std::lround(320 + 2 * UNIT)), y = static_cast<int>(std::lround(240 - UNIT));
    for (const Image* f : {&blue, &white}) {
        EXPECT_EQ(f->at(x, y).r, 255);
        EXPECT_EQ(f->at(x, y - 8).r, f == &blue ? 0 : f->at(x, y - 8).g);
    }
    EXPECT_EQ(blue.at(x, y - 8).b, 255);
}

// Without a camera earlier in the frame, or without its picture, the box
// draws nothing and says why (debug mode traces).
TEST(MacroBox, NoCameraOrNoPicture) {
    Production p;
    p.solid("green.tga", 16, 16, Rgba{0, 255, 0, 255});
    production(p,
               "[macroBox]\nstart 0\nend 10\nlayer 4\nparam 1 1 1 0 1 0\nstring green.tga\n"
               "[macroBox]\nstart 0\nend 10\nlayer 6\nparam 1 1 1 0 1 0\nstring missing.tga\n",
               10, "debug 1\n");
    RunResult r = harness::run_debug(p, 3);
    EXPECT_NE(r.out.find("Trace: macrobox: no camera is present\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Trace: macrobox: skybox does not exist\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Error loading 'missing.tga'"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("GL state guard"), std::string::npos) << r.err;
    ASSERT_GE(r.frames.size(), 3u);
    EXPECT_EQ(pixel_box(harness::saved_frame(r, 2), 0, 61, 640, 419, is_lit).count, 0);  // inside the letterbox lines
}
