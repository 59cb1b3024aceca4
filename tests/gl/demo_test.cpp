// Smoke test of the bundled production demos/first: a copy of it plays
// headless to its end with recording on, and a few recorded frames are
// checked for what the timeline shows at their time. The production itself is
// never written to: a script named "~test.dsq" is added to the copy; the
// engine walks the folder in byte order, so it is read last and its values win.
//
// The sampled times follow the scripts in demos/first/scripts (see
// docs/demo-first.md); a change of the timeline there is a change here.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "demo_util.h"
#include "harness/harness.h"

namespace {

using harness::Image;
using harness::Production;
using harness::Rgba;
using demo_util::expected_frame_count;

constexpr float RECORD_FPS = 5.0f;  // frames per second of the recording
constexpr float DEMO_END = 64.0f;   // the production's demo_end

size_t frame_at(float seconds) { return static_cast<size_t>(seconds * RECORD_FPS + 0.5f); }

int brightness(Rgba c) { return std::max({c.r, c.g, c.b}); }

// The brightest pixel of a rectangle (x0..x1, y0..y1 inclusive, rows from the top).
int brightest(const Image& img, int x0, int y0, int x1, int y1) {
    int best = 0;
    for (int y = y0; y <= y1; y++) {
        for (int x = x0; x <= x1; x++) best = std::max(best, brightness(img.at(x, y)));
    }
    return best;
}

// A mean colour in ints, so that failures print numbers.
struct Colour {
    int r = 0, g = 0, b = 0;
    int brightest() const { return std::max({r, g, b}); }
};

Colour mean(const Image& img, int x0, int y0, int x1, int y1) {
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = y0; y <= y1; y++) {
        for (int x = x0; x <= x1; x++) {
            Rgba c = img.at(x, y);
            r += c.r;
            g += c.g;
            b += c.b;
            n++;
        }
    }
    return Colour{static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n)};
}

// What the timeline shows at a sampled time; the frame is 640 x 480.
struct Sample {
    float seconds;
    const char* what;
    void (*check)(const Image& frame);
};

void check_intro_sweep(const Image& img) {
    // The imagePart reveal of the sky is half way: the left half is the sky
    // itself (purple at the height of the sun's centre); the right half
    // repeats the picture's middle column, which crosses the sun: yellow.
    const Colour left = mean(img, 30, 206, 50, 216);
    const Colour right = mean(img, 590, 206, 610, 216);
    EXPECT_LT(left.g, 80);
    EXPECT_GT(left.b, left.g);
    EXPECT_GT(right.r, 200);
    EXPECT_GT(right.g, 160);
    EXPECT_LT(right.b, right.g);
}

void check_sky_background(const Image& img) {
    // The background covers the viewport: navy sky at the top left, the
    // magenta haze on the horizon, the dark floor below it.
    const Colour top = mean(img, 5, 66, 25, 86);
    const Colour horizon = mean(img, 10, 272, 30, 280);
    const Colour floor = mean(img, 5, 400, 25, 415);
    EXPECT_LT(top.brightest(), 70);
    EXPECT_GT(top.b, top.r);
    EXPECT_GT(horizon.r, 150);
    EXPECT_GT(horizon.b, 90);
    EXPECT_LT(horizon.g, 90);
    EXPECT_LT(floor.brightest(), 90);
}

void check_feedback_trails(const Image& img) {
    // No sky any more: the left edge is the dark tint the fade leaves. A ring
    // starts on this beat at its smallest size, so light 100 pixels left and
    // right of the centre can only come from the saved earlier frames.
    EXPECT_LT(brightest(img, 0, 60, 15, 419), 40);
    for (int x : {215, 415}) {
        const Colour c = mean(img, x, 235, x + 10, 245);
        EXPECT_GT(c.brightest(), 80) << "at x " << x;
    }
}

// The planet's centre, right of the sun, during the breakdown.
Colour planet_centre(const Image& img) { return mean(img, 466, 256, 474, 264); }

void check_planet_hidden(const Image& img) {
    // The alpha reference starts at 1: nothing of the planet passes and the
    // sky's magenta shows where it will appear.
    const Colour c = planet_centre(img);
    EXPECT_GT(c.r, 150);
    EXPECT_GT(c.b, 100);
}

void check_planet_grown(const Image& img) {
    // Half way down the reference, the planet's centre (highest alpha) shows:
    // dark orange and purple bands instead of the magenta haze.
    EXPECT_LT(planet_centre(img).b, 80);
}

void check_credits_wipe(const Image& img) {
    // The sky has ended (62 s) and the rising alpha reference has removed
    // the left part of the credits; their right end still shows.
    EXPECT_LT(brightest(img, 0, 60, 370, 419), 30);
    EXPECT_GT(brightest(img, 380, 60, 639, 419), 150);
}

void check_letterbox(const Image& img) {
    // 640 x 480 with gl_panoramic: a 360-row picture from row 60; the bands
    // above and below stay black whatever is drawn.
    EXPECT_EQ(brightest(img, 0, 0, 639, 58), 0);
    EXPECT_EQ(brightest(img, 0, 421, 639, 479), 0);
    EXPECT_GT(brightest(img, 0, 60, 639, 419), 100) << "nothing drawn";
}

const Sample SAMPLES[] = {
    {0.0f, "intro: the grid alone", check_letterbox},
    {6.0f, "intro: the sky sweeps in from the left", check_intro_sweep},
    {12.0f, "part A: the sky background", check_sky_background},
    {30.0f, "part B: feedback trails on black", check_feedback_trails},
    {40.0f, "breakdown: the planet not yet through the alpha test", check_planet_hidden},
    {44.0f, "breakdown: the planet's centre through the alpha test", check_planet_grown},
    {63.0f, "end: the credits wiped away from the left", check_credits_wipe},
};

TEST(DemoFirst, PlaysHeadlessToItsEndShowingItsTimeline) {
    Production production;
    const std::string source = std::string(VANTOR_SOURCE_DIR) + "/demos/first";
    ASSERT_EQ(harness::shell("cp -r '" + source + "/.' '" + production.dir() + "'"), 0);
    production.write("~test.dsq",
                     "; recording settings of the smoke test\n"
                     "record 1\n"
                     "record_fps 5\n"
                     "compress_tga 1\n");
    harness::RunOptions options;
    options.timeout_seconds = 280;
    const harness::RunResult result = production.run(options);

    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err.find("Error"), std::string::npos) << result.err;
    // 64 s at 5 frames per second: the frames at 0, 0.2, ... up to 64 s.
    ASSERT_EQ(static_cast<int>(result.frames.size()), expected_frame_count(0.0f, DEMO_END, RECORD_FPS));
    ASSERT_EQ(result.frames.size(), 321u);  // 0, 0.2, ... 64

    for (const Sample& sample : SAMPLES) {
        SCOPED_TRACE(testing::Message() << sample.seconds << " s, " << sample.what);
        const Image img = result.frame(frame_at(sample.seconds));
        ASSERT_EQ(img.width, 640);
        ASSERT_EQ(img.height, 480);
        check_letterbox(img);
        sample.check(img);
    }
}

}  // namespace
