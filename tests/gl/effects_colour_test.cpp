// Colour, fade, fog and viewport effects, run headless: pixels of recorded
// frames worked out from the effects' arithmetic. Default window 640 x 480;
// panoramic: viewport 640 x 360 at rows 60..419. Recording at 10 frames a
// second, frame k (k >= 1) is drawn at a local time of (k - 1) / 10 s for a
// section starting at 0.
#include <gtest/gtest.h>

#include <string>

#include "effects_util.h"

using harness::BLACK;
using harness::Image;
using harness::near;
using harness::Production;
using harness::Rgba;
using harness::RunResult;
using effects_test::PICTURE;
using effects_test::production;
using effects_test::run_ok;
using effects_test::section;


TEST(EffectsColour, InverseOnceInvertsTwiceRestores) {
    struct Case {
        int inversions;
        Rgba want;
    };
    const Case cases[] = {{1, {49, 154, 206, 255}}, {2, PICTURE}, {3, {49, 154, 206, 255}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inversions);
        Production p;
        p.solid("pic.tga", 8, 8, PICTURE);
        std::string sections = section("background", 1, "string pic.tga\n");
        for (int i = 0; i < c.inversions; ++i) sections += section("efxInverse", 2 + i, "");
        production(p, sections);
        RunResult r = run_ok(p);
        Image f = r.frame(r.frames.size() - 1);
        EXPECT_TRUE(near(f, 320, 240, c.want, 1));
        EXPECT_TRUE(near(f, 2, 62, c.want, 1));
        EXPECT_TRUE(near(f, 637, 417, c.want, 1));
        // Only the viewport is inverted: the letterbox stays black.
        EXPECT_TRUE(near(f, 320, 20, BLACK, 0));
    }
}

TEST(EffectsColour, FaderMovesFromStartToEndColour) {
    // Red with alpha 0 at the start to red with alpha 1 at the end, over blue,
    // for 0.95 s.
    Production p;
    p.solid("pic.tga", 8, 8, harness::BLUE);
    production(p,
               section("background", 1, "string pic.tga\n") +
                   section("efxFader", 2, "param 1 0 0 0  1 0 0 1\n", 0, 0.95f),
               1.15f);
    RunResult r = run_ok(p);
    ASSERT_GE(r.frames.size(), 11u);
    for (int k : {1, 5, 9}) {
        SCOPED_TRACE(k);
        const float alpha = (k - 1) * 0.1f / 0.95f;
        const Rgba want{static_cast<uint8_t>(255 * alpha + 0.5f), 0, static_cast<uint8_t>(255 * (1 - alpha) + 0.5f),
                        255};
        Image f = r.frame(k);
        EXPECT_TRUE(near(f, 320, 240, want, 2));
        EXPECT_TRUE(near(f, 5, 65, want, 2));
    }
    // Over: the picture alone.
    EXPECT_TRUE(near(r.frame(11), 320, 240, harness::BLUE, 0));
}

TEST(EffectsColour, ColorTintsTheSectionsAfterIt) {
    // A white frame is saved into buffer 0 and cleared; the buffer (modulated by
    // the current colour) is drawn back after efxColor.
    struct Case {
        const char* params;
        const char* blend;
        Rgba want;
    };
    const Case cases[] = {
        {"param 1 0 0\n", "", {255, 0, 0, 255}},
        {"param 0.5 0.25 1\n", "", {128, 64, 255, 255}},
        // Alpha 0.5 over the cleared (black) frame.
        {"param 0 1 0 0.5\n", "blend SRC_ALPHA ONE_MINUS_SRC_ALPHA\n", {0, 128, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        Production p;
        p.solid("pic.tga", 8, 8, harness::WHITE);
        production(p, section("background", 1, "string pic.tga\n") + section("saveBuffer", 2, "param 0 1\n") +
                          section("efxColor", 3, c.params) +
                          section("renderBuffer", 4, std::string("param 0 0 0 1\n") + c.blend));
        RunResult r = run_ok(p);
        Image f = r.frame(r.frames.size() - 1);
        EXPECT_TRUE(near(f, 320, 240, c.want, 2));
        EXPECT_TRUE(near(f, 100, 100, c.want, 2));
    }
}

TEST(EffectsColour, BlackWhiteLaysAGreyCopyOverThePicture) {
    // The copy into the one-channel texture keeps the red channel (the
    // framebuffer's luminance conversion); alpha 1 shows it alone, alpha 0.5
    // halfway over the picture.
    struct Case {
        const char* params;
        Rgba want;
    };
    const Case cases[] = {
        {"param 1 1\n", {206, 206, 206, 255}},
        {"param 0.5 0.5\n", {206, 154, 128, 255}},
        {"param 0 0\n", PICTURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        Production p;
        p.solid("pic.tga", 8, 8, PICTURE);
        production(p, section("background", 1, "string pic.tga\n") + section("efxBlackWhite", 2, c.params));
        RunResult r = run_ok(p);
        Image f = r.frame(r.frames.size() - 1);
        EXPECT_TRUE(near(f, 320, 240, c.want, 2));
        EXPECT_TRUE(near(f, 630, 410, c.want, 2));
        const Rgba g = f.at(320, 240);
        if (std::string(c.params) == "param 1 1\n") {
            EXPECT_EQ(g.r, g.g);
            EXPECT_EQ(g.g, g.b);
        }
    }
}

TEST(EffectsColour, FogColoursTheFarQuadMoreThanTheNearOne) {
    // Two white quads without a camera (identity projection): the far one at
    // eye depth 0.9, the near one at 0.1. Linear red fog from 0 to 1 leaves
    // 1 - depth of the quad's own colour.
    struct Case {
        const char* fog;
        Rgba far_want, near_want;
    };
    const Case cases[] = {
        {"param 1 0 0 1  0  0 1\n", {255, 26, 26, 255}, {255, 230, 230, 255}},
        // Exponential: e^(-density x depth).
        {"param 1 0 0 1  1  2 99\n", {255, 42, 42, 255}, {255, 209, 209, 255}},
        // Linear with 6 params: the end distance reads as 0, both depths lie past it.
        {"param 1 0 0 1  0  -1\n", {255, 0, 0, 255}, {255, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fog);
        Production p;
        p.solid("pic.tga", 8, 8, harness::WHITE);
        p.write("far.spl", "0.05 0.05 1 0 0 0 -10 0 -0.9\n");
        p.write("near.spl", "0.05 0.05 1 0 0 0 10 0 -0.1\n");
        production(p, section("efxFog", 1, c.fog) + section("image", 2, "string pic.tga\nspline far.spl\n") +
                          section("image", 3, "string pic.tga\nspline near.spl\n"));
        RunResult r = run_ok(p);
        Image f = r.frame(r.frames.size() - 1);
        EXPECT_TRUE(near(f, 160, 240, c.far_want, 4));
        EXPECT_TRUE(near(f, 480, 240, c.near_want, 4));
        // Fog changes what is drawn, never the empty background nor the
        // letterbox lines.
        EXPECT_TRUE(near(f, 320, 240, BLACK, 0));
        EXPECT_TRUE(near(f, 320, 59, BLACK, 0));
        EXPECT_TRUE(near(f, 320, 420, BLACK, 0));
    }
}

TEST(EffectsColour, ViewportIsOnePixelSmallerAndMovesTheSectionsAfterIt) {
    // Panoramic off: the render viewport is the whole 640 x 480 window.
    Production p;
    p.solid("pic.tga", 8, 8, harness::WHITE);
    p.write("whole.spl", "0 0 1 1\n");
    p.write("green.spl", "0 1 0 1\n");
    p.write("corner.spl", "0.5 0.5 0.5 0.5\n");
    production(p,
               section("efxViewport", 1, "spline whole.spl\nspline green.spl\n", 0, 10) +
                   section("efxViewport", 2, "spline corner.spl\n", 0, 10) +
                   section("background", 3, "string pic.tga\n"),
               0.3f, "gl_panoramic 0\n");
    RunResult r = run_ok(p);
    Image f = r.frame(r.frames.size() - 1);
    // Filled 639 x 479 from the lower-left corner: the rightmost column and the
    // top row stay black.
    EXPECT_TRUE(near(f, 0, 479, harness::GREEN, 0));
    EXPECT_TRUE(near(f, 638, 478, harness::GREEN, 0));
    EXPECT_TRUE(near(f, 639, 200, BLACK, 0));
    EXPECT_TRUE(near(f, 300, 0, BLACK, 0));
    // The background fills (320, 240) + 319 x 239 from the bottom: image
    // columns 320..638, rows 1..239 from the top.
    EXPECT_TRUE(near(f, 320, 239, harness::WHITE, 0));
    EXPECT_TRUE(near(f, 638, 1, harness::WHITE, 0));
    EXPECT_TRUE(near(f, 600, 200, harness::WHITE, 0));
    EXPECT_TRUE(near(f, 319, 200, harness::GREEN, 0));
    EXPECT_TRUE(near(f, 600, 240, harness::GREEN, 0));
}
