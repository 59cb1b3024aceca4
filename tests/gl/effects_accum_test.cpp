// Accumulation and motion blur, and the load checks of every effect type, run
// headless. Default window 640 x 480; panoramic: viewport 640 x 360 at rows
// 60..419. Recording at 10 frames a second, frame k (k >= 1) is drawn at a
// local time of (k - 1) / 10 s for a section starting at 0.
#include <gtest/gtest.h>

#include <string>

#include "effects_util.h"
#include "harness/debug_run.h"

using harness::BLACK;
using harness::Image;
using harness::near;
using harness::Production;
using harness::Rgba;
using harness::RunResult;
using effects_test::last_frame;
using effects_test::PICTURE;
using effects_test::production;
using effects_test::run_ok;
using effects_test::section;

namespace {

const Rgba RED{255, 0, 0, 255};
const Rgba BLUE{0, 0, 255, 255};

}  // namespace

TEST(EffectsAccum, AccumDrawsTheCopyCountTimes) {
    // Additive blend, alpha 1: the picture plus count copies of itself.
    struct Case {
        int count;
        Rgba want;
    };
    const Case cases[] = {{0, PICTURE}, {1, {255, 202, 98, 255}}, {2, {255, 255, 147, 255}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Image f = last_frame(section("efxAccum", 2, "param " + std::to_string(c.count) + " 1 1\nblend ONE ONE\n"));
        EXPECT_TRUE(near(f, 320, 240, c.want, 2));
        EXPECT_TRUE(near(f, 320, 20, BLACK, 0));
    }
}

TEST(EffectsAccum, MotionBlurHasNoTrailOnItsFirstFrameAndFollowsThePicture) {
    // Red until 0.45 s, then blue; the motion blur lays the previous result at
    // alpha 0.5 over each new frame from its second frame on.
    Production p;
    p.solid("red.tga", 8, 8, RED);
    p.solid("blue.tga", 8, 8, BLUE);
    production(p,
               section("background", 1, "string red.tga\n", 0, 0.45f) +
                   section("background", 1, "string blue.tga\n", 0.45f, 10) +
                   section("efxMotionBlur", 2, "param 0.5 0.5\nblend SRC_ALPHA ONE_MINUS_SRC_ALPHA\n"),
               1.05f);
    RunResult r = run_ok(p);
    ASSERT_GE(r.frames.size(), 11u);
    // First frame: the picture alone (the fresh texture is black).
    EXPECT_TRUE(near(r.frame(1), 320, 240, RED, 0));
    // Second frame: the trail is the first frame's picture, not the black of
    // the fresh texture.
    EXPECT_TRUE(near(r.frame(2), 320, 240, RED, 1));
    // The first blue frame still carries half of the red.
    bool mixed = false;
    for (size_t k = 3; k < r.frames.size(); ++k) {
        const Rgba c = r.frame(k).at(320, 240);
        if (c.r > 100 && c.b > 100) mixed = true;
    }
    EXPECT_TRUE(mixed);
    // At a local time of 0.5 s (50 hundredths) the texture is not refreshed,
    // so the trail holds one frame longer; then it fades: the last frame is
    // nearly blue.
    const Rgba last = r.frame(r.frames.size() - 1).at(320, 240);
    EXPECT_LT(last.r, 40);
    EXPECT_GT(last.b, 215);
}

TEST(EffectsAccum, MotionBlurStartsWithoutATrailEachTimeItBecomesActive) {
    // efxRepeat restarts the motion blur every 0.5 s (its init hook each run).
    // Red until 0.35 s, then blue: the trail halves the red left each frame
    // (128, 64, ...), until the second run starts without a trail: pure blue
    // right after a frame with a quarter of the red, where a trail carried
    // over would still leave an eighth.
    Production p;
    p.solid("red.tga", 8, 8, RED);
    p.solid("blue.tga", 8, 8, BLUE);
    production(p,
               section("background", 1, "string red.tga\n", 0, 0.35f) +
                   section("background", 1, "string blue.tga\n", 0.35f, 10) +
                   section("efxRepeat", 2,
                           "string efxMotionBlur\nparam 0.5 0.5 0  0.5 0.5\nblend SRC_ALPHA ONE_MINUS_SRC_ALPHA\n"),
               0.95f);
    RunResult r = run_ok(p);
    ASSERT_GE(r.frames.size(), 9u);
    int restarts = 0;
    for (size_t k = 1; k < r.frames.size(); ++k) {
        const Rgba before = r.frame(k - 1).at(320, 240);
        if (before.r >= 50 && before.b >= 100 && near(r.frame(k), 320, 240, BLUE, 1)) restarts++;
    }
    EXPECT_EQ(restarts, 1);
}

TEST(EffectsAccum, MotionBlurAccumKeepsThePictureAtZeroAndBlackAtOne) {
    EXPECT_TRUE(near(last_frame(section("efxMotionBlurAccum", 2, "param 0\n"), "gl_accum 1\n"), 320, 240, PICTURE, 0));
    EXPECT_TRUE(near(last_frame(section("efxMotionBlurAccum", 2, "param 1\n"), "gl_accum 1\n"), 320, 240, BLACK, 0));
}

TEST(EffectsAccum, MotionBlurAccumIsRefusedWithoutTheAccumulationBuffer) {
    Production p;
    production(p, section("efxMotionBlurAccum", 2, "param 0.5\n"));
    RunResult r = p.run();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("accum buffer is not active"), std::string::npos) << r.err;
}

TEST(EffectsAccum, EveryWrongCountIsReportedAndTheRunGoesOnInDebugMode) {
    struct Case {
        const char* type;
        const char* lines;
        const char* message;
    };
    const Case cases[] = {
        {"efxBoxBlur", "param 1 2\n", "1 param or spline needed"},
        {"efxGlow", "param 1 1 1 1\n", "5 params needed"},
        {"efxHighPassFilter", "string red=1;\n", "2 strings needed"},
        {"efxRadialBlur", "param 1 2 3\n", "10 params needed"},
        {"efxRadialGlow", "param 1 2 3\n", "14 params needed"},
        {"efxAccum", "param 1 2\n", "3 params needed"},
        {"efxMotionBlur", "param 1\n", "2 params needed"},
        {"efxMotionBlurAccum", "", "1 param needed"},
        {"efxBlackWhite", "param 1\n", "2 params needed"},
        {"efxColor", "param 1 1\n", "3 or 4 params needed"},
        {"efxColor", "param 1 1 1 1 1\n", "3 or 4 params needed"},
        {"efxFader", "param 1 1 1 1\n", "8 params needed"},
        {"efxFog", "param 1 1 1 1 0\n", "invalid number of params"},
        {"efxFog", "param 1 1 1 1 3 0\n", "invalid fog mode"},
        {"efxViewport", "", "1 or 2 splines needed"},
    };
    Production p;
    p.solid("pic.tga", 8, 8, PICTURE);
    std::string sections = section("background", 1, "string pic.tga\n");
    int layer = 2;
    for (const Case& c : cases) sections += section(c.type, layer++, c.lines);
    // A formula that fails every frame.
    sections += section("efxHighPassFilter", layer++, "string red=1/0;\nstring accum=1;\n");
    // Played, not paused: a paused demo restarts its sections every frame.
    production(p, sections, 30.0f, "debug 1\ngl_accum 1\n");
    harness::RunOptions o;
    o.timeout_seconds = 90;
    o.while_running = harness::stop_after_frames(p, 4);
    RunResult r = p.run(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // "Error: <type> (<layer>, <start> -> <end>): <message>", one per section.
    layer = 2;
    for (const Case& c : cases) {
        const std::string head = "Error: " + std::string(c.type) + " (" + std::to_string(layer++) + ", ";
        const size_t at = r.err.find(head);
        ASSERT_NE(at, std::string::npos) << head;
        const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
        const std::string tail = std::string("): ") + c.message;
        EXPECT_EQ(line.compare(line.size() - tail.size(), tail.size(), tail), 0) << line;
    }
    // Each refused section draws nothing: the picture shows unchanged.
    ASSERT_GE(r.frames.size(), 3u);
    EXPECT_TRUE(near(r.frame(2), 320, 240, PICTURE, 0));
    // The evaluation error names its own type and comes once an activation,
    // not every frame.
    const std::string eval = "efxHighPassFilter: Expression evaluation Error (20): red=1/0;accum=1;";
    size_t count = 0;
    for (size_t at = r.err.find(eval); at != std::string::npos; at = r.err.find(eval, at + 1)) count++;
    EXPECT_EQ(count, 1u) << r.err;
    EXPECT_EQ(r.err.find("particleMatrix2"), std::string::npos);
}
