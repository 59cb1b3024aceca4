// Blur and glow effects, run headless: pixels of recorded frames worked out
// from the passes' arithmetic. Default window 640 x 480; panoramic: viewport
// 640 x 360 at rows 60..419.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects_util.h"

using harness::BLACK;
using harness::Image;
using harness::near;
using harness::Production;
using harness::Rgba;
using harness::RunResult;
using harness::WHITE;
using effects_test::last_frame;
using effects_test::production;
using effects_test::rgb;
using effects_test::run_ok;
using effects_test::section;

namespace {

// Red channel of row y, columns x0..x1.
std::vector<int> row(const Image& f, int y, int x0, int x1) {
    std::vector<int> v;
    for (int x = x0; x <= x1; ++x) v.push_back(f.at(x, y).r);
    return v;
}

}  // namespace

TEST(EffectsBlur, HighPassFilterThresholdsAndBrightensFromItsFormula) {
    // Threshold 0.25 of 255 is 63.75; a count of 1 only thresholds, 3 adds the
    // thresholded frame twice more. Unassigned results read 0.
    struct Case {
        const char* first;
        const char* second;
        Rgba want;
    };
    const Case cases[] = {
        {"red=0.25;green=0.25;", "blue=0.25;accum=1;", rgb(142, 37, 0)},
        {"red=0.25;gr", "een=0.25;blue=0.25;accum=3;", rgb(255, 112, 0)},
        {"red=0.25;", "", rgb(142, 101, 49)},
        // Engine variables: vpWidth is 640. A count of 2.9 is 2: one quad adding
        // twice the thresholded frame.
        {"red=vpWidth/2560;", "accum=2.9;", rgb(255, 255, 147)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + c.second);
        Image f = last_frame(section("efxHighPassFilter", 2,
                                        std::string("string ") + c.first + "\nstring " + c.second + "\n"));
        EXPECT_TRUE(near(f, 320, 240, c.want, 2));
        EXPECT_TRUE(near(f, 3, 63, c.want, 2));
    }
}

TEST(EffectsBlur, GlowAddsTheBlurredBrightPartsToThePicture) {
    // Flat picture: the blurred threshold (142, 37, 0) x 1 plus the picture.
    Image f = last_frame(section("efxGlow", 2, "param 0.25 0.25 0.25 1 4\n"));
    EXPECT_TRUE(near(f, 320, 240, rgb(255, 138, 49), 3));
    // Count 3: the threshold three times over.
    Image g = last_frame(section("efxGlow", 2, "param 0.25 0.25 0.25 3 4\n"));
    EXPECT_TRUE(near(g, 320, 240, rgb(255, 213, 49), 3));
    EXPECT_TRUE(near(g, 320, 20, BLACK, 0));
}

TEST(EffectsBlur, GlowOfAHugeCountIsTheSaturatedGlowAndKeepsTheFrameRate) {
    // 128 quads bring any non-zero 8-bit channel to 255: a count of two
    // billion gives the same frame as 256, in the same time.
    Image some = last_frame(section("efxGlow", 2, "param 0.7 0.3 0.1 256 4\n"));
    Image huge = last_frame(section("efxGlow", 2, "param 0.7 0.3 0.1 2000000000 4\n"));
    EXPECT_TRUE(near(huge, 320, 240, rgb(255, 255, 255), 0));
    for (int y : {63, 240, 416}) {
        for (int x : {3, 320, 636}) EXPECT_EQ(huge.at(x, y), some.at(x, y)) << x << "," << y;
    }
}

TEST(EffectsBlur, BoxBlurSoftensASharpEdgeMoreWithASizeOfMore) {
    // Black left half, white right half: across the edge the row stays a
    // monotone ramp whose width grows with the size.
    int last_width = -1;
    for (const char* size : {"", "2", "8", "32"}) {
        SCOPED_TRACE(size);
        Production p;
        p.picture("pic.tga", 512, 8, [](int x, int) { return x < 256 ? BLACK : WHITE; });
        std::string sections = section("background", 1, "string pic.tga\n");
        if (*size) sections += section("efxBoxBlur", 2, std::string("param ") + size + "\n");
        production(p, sections);
        RunResult r = run_ok(p);
        Image f = r.frame(r.frames.size() - 1);
        const std::vector<int> v = row(f, 240, 200, 440);
        int width = 0;
        for (size_t i = 0; i < v.size(); ++i) {
            if (i > 0) {
                EXPECT_GE(v[i] + 1, v[i - 1]) << "column " << 200 + i;
            }
            if (v[i] > 8 && v[i] < 247) width++;
        }
        EXPECT_LE(v.front(), 8);
        EXPECT_GE(v.back(), 247);
        EXPECT_GT(width, last_width);
        last_width = width;
        // Away from the edge the picture is untouched.
        EXPECT_TRUE(near(f, 40, 240, BLACK, 2));
        EXPECT_TRUE(near(f, 600, 240, WHITE, 2));
    }
}

TEST(EffectsBlur, BoxBlurOfAtMostOnePixelIsOneStepAndTheParamWinsOverTheSpline) {
    auto edge_row = [](const std::string& blur, const std::string& spline) {
        Production p;
        p.picture("pic.tga", 512, 8, [](int x, int) { return x < 256 ? BLACK : WHITE; });
        if (!spline.empty()) p.write("size.spl", spline);
        production(p, section("background", 1, "string pic.tga\n") + section("efxBoxBlur", 2, blur));
        RunResult r = run_ok(p);
        return row(r.frame(r.frames.size() - 1), 240, 250, 390);
    };
    EXPECT_EQ(edge_row("param 0.5\n", ""), edge_row("param 1\n", ""));
    const std::vector<int> two = edge_row("param 2\n", "");
    EXPECT_EQ(edge_row("param 2\nspline size.spl\n", "16\n"), two);
    // The spline alone drives the size.
    EXPECT_EQ(edge_row("spline size.spl\n", "2\n"), two);
    EXPECT_NE(edge_row("spline size.spl\n", "16\n"), two);
}

TEST(EffectsBlur, RadialBlurDrawsItsFirstIterationUnenlargedWithTheAlpha) {
    // One iteration: the picture itself, alpha 0.5 through the section's blend
    // (source alpha, zero): half the picture.
    Image f = last_frame(section("efxRadialBlur", 2,
                                    "param 1 0 0.5 0.5 3 3 0.5 0.5 0.5 0.5\nblend SRC_ALPHA ZERO\n"));
    EXPECT_TRUE(near(f, 320, 240, rgb(103, 50, 24), 2));
    EXPECT_TRUE(near(f, 3, 63, rgb(103, 50, 24), 2));
    EXPECT_TRUE(near(f, 636, 416, rgb(103, 50, 24), 2));
}

TEST(EffectsBlur, RadialBlurEnlargesAroundTheCentreWithoutBlending) {
    // A white square over the middle half of a black picture. The second of
    // two iterations (zoom 1 x 1 x 1/2) doubles it around the centre and,
    // unblended, overwrites: the point at a tenth of the viewport turns white.
    Production p;
    p.picture("pic.tga", 64, 64, [](int x, int y) { return x >= 16 && x < 48 && y >= 16 && y < 48 ? WHITE : BLACK; });
    production(p, section("background", 1, "string pic.tga\n") +
                      section("efxRadialBlur", 2, "param 2 0 1 1 1 1 0.5 0.5 0.5 0.5\n"));
    RunResult r = run_ok(p);
    Image f = r.frame(r.frames.size() - 1);
    EXPECT_TRUE(near(f, 320, 240, WHITE, 2));
    EXPECT_TRUE(near(f, 64, 96, WHITE, 8));
    EXPECT_TRUE(near(f, 576, 384, WHITE, 8));
    // Only the viewport is drawn.
    EXPECT_TRUE(near(f, 320, 20, BLACK, 0));
}

TEST(EffectsBlur, RadialGlowBlendsItsLayersWithSourceAlphaUnlessTheSectionSaysOtherwise) {
    // Threshold 0 and count 1: the bright parts are the picture itself. One
    // unenlarged layer at alpha 0.5 over it changes nothing with source-alpha
    // blending, adds it once more with ONE ONE; then the picture is added.
    const std::string params = "param 0 0 0 1  1 0 0.5 0.5 0 0 0.5 0.5 0.5 0.5\n";
    Image plain = last_frame(section("efxRadialGlow", 2, params));
    EXPECT_TRUE(near(plain, 320, 240, rgb(255, 202, 98), 3));
    Image added = last_frame(section("efxRadialGlow", 2, params + "blend ONE ONE\n"));
    EXPECT_TRUE(near(added, 320, 240, rgb(255, 255, 147), 3));
}
