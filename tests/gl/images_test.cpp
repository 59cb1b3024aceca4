// Image layers, run headless: pixels of recorded frames and the load messages.
// Default window 640 x 480; panoramic: viewport 640 x 360 at rows 60..419.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "harness/debug_run.h"
#include "harness/harness.h"
#include "harness/recorded.h"

using harness::BLACK;
using harness::BLUE;
using harness::GREEN;
using harness::Image;
using harness::near;
using harness::Production;
using harness::quadrant;
using harness::RED;
using harness::Rgba;
using harness::run_ok;
using harness::RunResult;
using harness::WHITE;

namespace {

void production(Production& p, const std::string& sections, float end = 0.3f, const std::string& config = "") {
    harness::recorded_production(p, sections, end, config);
}

const Rgba MAGENTA{255, 0, 255, 255};

}  // namespace

TEST(Images, BackgroundFillsTheLetterboxedViewportWhateverThePictureSize) {
    for (auto size : {std::pair<int, int>{8, 4}, {64, 256}, {300, 20}}) {
        const int w = size.first, h = size.second;
        Production p;
        p.picture("pic.tga", w, h, [w, h](int x, int y) { return quadrant(x, y, w, h); });
        production(p, "[background]\nstart 0\nend 10\nlayer 1\nstring pic.tga\n");
        RunResult r = run_ok(p);
        Image f = r.frame(r.frames.size() - 1);
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        ASSERT_EQ(f.width, 640);
        ASSERT_EQ(f.height, 480);
        // Upright and stretched over rows 60..419 (samples at 15 % and 85 %
        // of the viewport, clear of the picture's outer half texel).
        EXPECT_TRUE(near(f, 96, 114, RED));
        EXPECT_TRUE(near(f, 544, 114, GREEN));
        EXPECT_TRUE(near(f, 96, 366, BLUE));
        EXPECT_TRUE(near(f, 544, 366, WHITE));
        // Every edge of the viewport is covered; the letterbox lines stay black.
        for (auto xy : {std::pair<int, int>{1, 61}, {638, 61}, {1, 418}, {638, 418}, {320, 60}, {320, 419}}) {
            const Rgba c = f.at(xy.first, xy.second);
            EXPECT_GT(c.r + c.g + c.b, 60) << xy.first << "," << xy.second;
        }
        EXPECT_TRUE(near(f, 320, 59, BLACK, 0));
        EXPECT_TRUE(near(f, 320, 420, BLACK, 0));
        EXPECT_TRUE(near(f, 320, 10, BLACK, 0));
    }
}

TEST(Images, Image2DKeepsProportionsCentredAtHeightOne) {
    struct Case {
        int panoramic;
        int top, bottom, left, right;  // expected picture rectangle in the frame
    };
    // 2:1 picture, height half the viewport, width = viewport height.
    const Case cases[] = {
        {1, 150, 330, 140, 500},  // viewport 640 x 360 at row 60
        {0, 120, 360, 80, 560},   // viewport 640 x 480
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panoramic);
        Production p;
        p.solid("pic.tga", 64, 32, MAGENTA);
        production(p, "[image2D]\nstart 0\nend 10\nlayer 1\nstring pic.tga\n", 0.3f,
                   "gl_panoramic " + std::to_string(c.panoramic) + "\n");
        RunResult r = run_ok(p);
        Image f = r.frame(r.frames.size() - 1);
        const int cx = (c.left + c.right) / 2, cy = (c.top + c.bottom) / 2;
        EXPECT_TRUE(near(f, cx, cy, MAGENTA));
        EXPECT_TRUE(near(f, c.left + 3, c.top + 3, MAGENTA));
        EXPECT_TRUE(near(f, c.right - 4, c.bottom - 4, MAGENTA));
        EXPECT_TRUE(near(f, c.left - 3, cy, BLACK, 0));
        EXPECT_TRUE(near(f, c.right + 2, cy, BLACK, 0));
        EXPECT_TRUE(near(f, cx, c.top - 3, BLACK, 0));
        EXPECT_TRUE(near(f, cx, c.bottom + 2, BLACK, 0));
    }
}

TEST(Images, Image2DFollowsItsSpline) {
    // Scale 0.5, angle 0, moved to (1, 0.5): a 2:1 picture 1 x 0.5 units wide
    // centred at x = 1, y = 0.5 in a view of -16/9..16/9 by -1..1.
    Production p;
    p.solid("pic.tga", 64, 32, GREEN);
    p.write("place.spl", "; scale x, scale y, angle, x, y\n0.5 0.5 0 1 0.5\n");
    production(p, "[image2D]\nstart 0\nend 10\nlayer 1\nstring pic.tga\nspline place.spl\n");
    RunResult r = run_ok(p);
    Image f = r.frame(r.frames.size() - 1);
    // x = 1 -> column 320 + 180 = 500; y = 0.5 -> row 60 + 90 = 150; half size 90 x 45.
    EXPECT_TRUE(near(f, 500, 150, GREEN));
    EXPECT_TRUE(near(f, 500 - 85, 150 - 40, GREEN));
    EXPECT_TRUE(near(f, 500 - 95, 150, BLACK, 0));
    EXPECT_TRUE(near(f, 320, 240, BLACK, 0));
}

TEST(Images, ImagePartShowsThePictureUpToTheFractionAndStretchesTheColumnThere) {
    // 64 x 8 picture: red below column 10, green below 20, magenta 20..27, blue
    // from 28. The spline scales it to the whole view (2 / 64, 2 / 8).
    Production p;
    p.picture("pic.tga", 64, 8, [](int x, int) { return x < 10 ? RED : x < 20 ? GREEN : x < 28 ? MAGENTA : BLUE; });
    p.write("fit.spl", "0.03125 0.25 1 0 0 0 0 0 0\n");
    production(p, "[imagePart]\nstart 0\nend 10\nlayer 1\nparam 0.375 0.375\nstring pic.tga\nspline fit.spl\n");
    RunResult r = run_ok(p);
    Image f = r.frame(r.frames.size() - 1);
    const int y = 240;
    // Left part: picture columns 0..24 over screen columns 0..240.
    EXPECT_TRUE(near(f, 40, y, RED));     // picture x 4
    EXPECT_TRUE(near(f, 150, y, GREEN));  // picture x 15
    EXPECT_TRUE(near(f, 225, y, MAGENTA));  // picture x 22.5
    // Right part: the column at 0.375 (picture x 24, magenta) over the rest.
    for (int x : {250, 300, 400, 500, 630}) EXPECT_TRUE(near(f, x, y, MAGENTA)) << x;
    EXPECT_TRUE(near(f, 400, 100, MAGENTA));
    EXPECT_TRUE(near(f, 400, 380, MAGENTA));
}

TEST(Images, ImagePartRevealsFromLeftToRightOverTheSection) {
    Production p;
    p.picture("pic.tga", 64, 8, [](int x, int) { return x < 32 ? RED : BLUE; });
    p.write("fit.spl", "0.03125 0.25 1 0 0 0 0 0 0\n");
    production(p, "[imagePart]\nstart 0\nend 1\nlayer 1\nparam 0 1\nstring pic.tga\nspline fit.spl\n", 0.95f);
    RunResult r = run_ok(p);
    ASSERT_GE(r.frames.size(), 9u);
    // Frame 2 draws at run_time 0.1 (an exec sees the previous frame's time):
    // f = 0.1, the red column stretched over the whole width.
    Image early = r.frame(2);
    EXPECT_TRUE(near(early, 600, 240, RED));
    // Frame 9: f = 0.8, the picture's blue half up to 80 %, then blue stretched.
    Image late = r.frame(9);
    EXPECT_TRUE(near(late, 100, 240, RED));
    EXPECT_TRUE(near(late, 400, 240, BLUE));
    EXPECT_TRUE(near(late, 600, 240, BLUE));
}

TEST(Images, APictureKeepsItsEdgesAfterAnImagePartDrewIt) {
    // A white 4 x 4 picture stretched over the viewport by a background: its
    // outer half texel stays white, whether or not an imagePart showed the
    // same picture before (clamping to the border would darken it to grey).
    for (bool part_first : {false, true}) {
        SCOPED_TRACE(part_first);
        Production p;
        p.solid("pic.tga", 4, 4, WHITE);
        p.write("fit.spl", "0.5 0.5 1 0 0 0 0 0 0\n");
        const std::string part =
            part_first ? "[imagePart]\nstart 0\nend 0.1\nlayer 1\nparam 1 1\nstring pic.tga\nspline fit.spl\n" : "";
        production(p, part + "[background]\nstart 0.15\nend 10\nlayer 2\nstring pic.tga\n");
        RunResult r = run_ok(p);
        Image f = r.frame(r.frames.size() - 1);
        for (auto xy : {std::pair<int, int>{0, 240}, {639, 240}, {320, 60}, {320, 419}, {0, 60}, {320, 240}})
            EXPECT_TRUE(near(f, xy.first, xy.second, WHITE, 3)) << xy.first << "," << xy.second;
    }
}

TEST(Images, ImageMatrixDrawsBaseThenAccumulatedSteps) {
    // Base: scale 0.05 at x = -0.6. Step: move 8 units of the current frame
    // right, then halve. Copies at x = -0.6, -0.2, 0.0 (clip space) of widths
    // 0.2, 0.1, 0.05; a fourth would be at 0.1.
    Production p;
    p.solid("pic.tga", 4, 4, WHITE);
    p.write("base.spl", "0.05 0.05 1 0 0 0 -0.6 0 0\n");
    p.write("step.spl", "0.5 0.5 1 0 0 0 8 0 0\n");
    production(p,
               "[imageMatrix]\nstart 0\nend 10\nlayer 1\nparam 3 0 0 1 0\nstring pic.tga\n"
               "spline base.spl\nspline step.spl\n");
    RunResult r = run_ok(p);
    Image f = r.frame(r.frames.size() - 1);
    const int y = 240;
    EXPECT_TRUE(near(f, 128, y, WHITE));  // copy 0: columns 96..160
    EXPECT_TRUE(near(f, 110, y, WHITE));
    EXPECT_TRUE(near(f, 200, y, BLACK, 0));
    EXPECT_TRUE(near(f, 256, y, WHITE));  // copy 1: columns 240..272
    EXPECT_TRUE(near(f, 280, y, BLACK, 0));
    EXPECT_TRUE(near(f, 320, y, WHITE));  // copy 2: columns 312..328
    EXPECT_TRUE(near(f, 335, y, BLACK, 0));
    EXPECT_TRUE(near(f, 352, y, BLACK, 0));  // no fourth copy
    EXPECT_TRUE(near(f, 128, y - 15, WHITE));  // copy 0 is 36 rows high
    EXPECT_TRUE(near(f, 256, y - 15, BLACK, 0));  // copy 1 only 18
}

TEST(Images, AlphaTestRevealsTexelsAsTheReferenceFalls) {
    // Left half alpha 0.25, right half alpha 0.75; GREATER from 1 to 0 over 1 s.
    Production p;
    p.picture(
        "pic.tga", 16, 16, [](int x, int) { return x < 8 ? Rgba{255, 255, 255, 64} : Rgba{255, 255, 255, 191}; },
        true);
    production(p, "[background]\nstart 0\nend 1\nlayer 1\nalpha GREATER 1 0\nstring pic.tga\n", 0.95f);
    RunResult r = run_ok(p);
    ASSERT_GE(r.frames.size(), 10u);
    // Frame k draws with run_time 0.1 (k - 1) (0 in frame 0): reference 1 - that.
    Image start = r.frame(0);  // reference exactly 1: nothing passes
    EXPECT_TRUE(near(start, 160, 240, BLACK, 0));
    EXPECT_TRUE(near(start, 480, 240, BLACK, 0));
    Image middle = r.frame(6);  // reference 0.5: only the 0.75 half
    EXPECT_TRUE(near(middle, 160, 240, BLACK, 0));
    EXPECT_TRUE(near(middle, 480, 240, WHITE));
    Image late = r.frame(9);  // reference 0.2: both halves
    EXPECT_TRUE(near(late, 160, 240, WHITE));
    EXPECT_TRUE(near(late, 480, 240, WHITE));
}

TEST(Images, SameLayerAndStartDrawTheEarlierParsedSectionLast) {
    // The section parsed later runs first, so the one parsed first ends on top.
    Production p;
    p.solid("red.tga", 4, 4, RED);
    p.solid("green.tga", 4, 4, GREEN);
    production(p,
               "[background]\nstart 0\nend 10\nlayer 1\nstring red.tga\n"
               "[background]\nstart 0\nend 10\nlayer 1\nstring green.tga\n");
    RunResult r = run_ok(p);
    EXPECT_TRUE(near(r.frame(r.frames.size() - 1), 320, 240, RED));
}

TEST(Images, ImageShowsAnRttBufferAndIgnoresItsString) {
    // Red background copied into buffer 3 and cleared; the image then shows the
    // buffer's viewport copy (its top-left corner area) in the middle of the view.
    Production p;
    p.solid("red.tga", 4, 4, RED);
    p.write("fit.spl", "0.0009765625 0.001953125 1 0 0 0 0 0 0\n");
    production(p,
               "[background]\nstart 0\nend 10\nlayer 1\nstring red.tga\n"
               "[saveBuffer]\nstart 0\nend 10\nlayer 2\nparam 3 1 1\n"
               "[image]\nstart 0\nend 10\nlayer 3\nparam 1 3\nstring no-such-picture.tga\nspline fit.spl\n");
    RunResult r = run_ok(p);
    Image f = r.frame(r.frames.size() - 1);
    // The quad, scaled to -0.5..0.5 of the view (columns 160..480, rows
    // 150..330), shows s and t 0.01..0.99 of the buffer; the viewport copy
    // fills s < 0.625, t < 0.703: columns 160..361 and rows 150..277.
    EXPECT_TRUE(near(f, 200, 170, RED));
    EXPECT_TRUE(near(f, 300, 230, RED));
    EXPECT_TRUE(near(f, 100, 240, BLACK, 0));
    EXPECT_TRUE(near(f, 320, 120, BLACK, 0));
}

TEST(Images, LoadMessagesNameTheSection) {
    struct Case {
        const char* section;
        const char* message;
    };
    const Case cases[] = {
        {"[background]\nlayer 1\n", "background (1, 0.000000 -> 1.000000): 1 string needed"},
        {"[image]\nlayer 1\nstring pic.tga\n", "image (1, 0.000000 -> 1.000000): image: 1 spline needed"},
        {"[image]\nlayer 1\nspline s.spl\n", "image (1, 0.000000 -> 1.000000): image: 1 string needed"},
        {"[image]\nlayer 1\nparam 1 12\nstring pic.tga\nspline s.spl\n",
         "image (1, 0.000000 -> 1.000000): image: Invalid texture buffer number: 12"},
        {"[image2D]\nlayer 1\nstring pic.tga\nspline s.spl\nspline s.spl\n",
         "image2D (1, 0.000000 -> 1.000000): Found 2 splines, but only needed 1"},
        {"[image2D]\nlayer 1\n", "image2D (1, 0.000000 -> 1.000000): 1 string needed"},
        {"[imageMatrix]\nlayer 1\nparam 1 0 0 0\nstring pic.tga\nspline s.spl\nspline s.spl\n",
         "imageMatrix (1, 0.000000 -> 1.000000): imageMatrix: 5 params needed"},
        {"[imageMatrix]\nlayer 1\nparam 1 0 0 0 0\nspline s.spl\nspline s.spl\n",
         "imageMatrix (1, 0.000000 -> 1.000000): imageMatrix: 1 string needed"},
        {"[imageMatrix]\nlayer 1\nparam 1 0 0 0 0\nstring pic.tga\nspline s.spl\n",
         "imageMatrix (1, 0.000000 -> 1.000000): imageMatrix: 2 splines needed"},
        {"[imageMatrix]\nlayer 1\nparam 1 2 0 0 0\nstring pic.tga\nspline s.spl\nspline s.spl\n",
         "imageMatrix (1, 0.000000 -> 1.000000): imageMatrix: Invalid value for texture or buffer usage selection"},
        {"[imagePart]\nlayer 1\nparam 0\nstring pic.tga\nspline s.spl\n",
         "imagePart (1, 0.000000 -> 1.000000): 2 params needed"},
        {"[imagePart]\nlayer 1\nparam 0 1\nspline s.spl\n", "imagePart (1, 0.000000 -> 1.000000): 1 string needed"},
        {"[imagePart]\nlayer 1\nparam 0 1\nstring pic.tga\n", "imagePart (1, 0.000000 -> 1.000000): 1 spline needed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        Production p;
        p.solid("pic.tga", 4, 4, RED);
        p.write("s.spl", "1 1 1 0 0 0 0 0 0\n");
        std::string text = c.section;
        text.insert(text.find('\n') + 1, "start 0\nend 1\n");
        production(p, text);
        RunResult r = p.run();
        EXPECT_EQ(r.exit_code, 1);
        // Then the line saying which section it was: main.dsq's fifth line.
        const std::string message = c.message;
        EXPECT_EQ(r.err, "Error: " + message + "\n" + harness::in_section(message.substr(0, message.find(' ')), 1, 0, 1, 5));
    }
}

TEST(Images, MissingFilesSayWhichSectionNamedThem) {
    struct Case {
        std::string section;  // after the header's line
        std::string message;
        std::string where;
    } cases[] = {
        {"[image]\nstart 1\nend 5\nlayer 3\nstring data/pics/barr.png\nspline s.spl\n",
         "Error: Error loading 'data/pics/barr.png': Couldn't open data/pics/barr.png\n",
         "  in section image (layer 3, 1.000000 -> 5.000000), './main.dsq' line 6\n"},
        {"[image2D]\nstart 0\nend 1\nlayer 1\nstring pic.tga\nspline nothing.spl\n",
         "Error: Error loading 'nothing.spl'\n",
         "  in section image2D (layer 1, 0.000000 -> 1.000000), './main.dsq' line 6\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        Production p;
        p.solid("pic.tga", 4, 4, RED);
        p.write("s.spl", "1 1 1 0 0 0 0 0 0\n");
        production(p, "; the section below\n" + c.section, 6.0f);
        RunResult r = p.run();
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, c.message + c.where);
    }
}

TEST(Images, ShortSplineAndBadSectionsInDebugModeDrawSafely) {
    // Debug mode carries on after errors: an image2D whose spline has only the
    // two scale channels stays centred; an image with a missing file draws
    // nothing; an imagePart whose spline failed to load (drawn first, in red)
    // uses the neutral transform: its picture, 1 unit per texel, fills the view.
    Production p;
    p.solid("pic.tga", 64, 32, BLUE);
    p.solid("red.tga", 64, 32, RED);
    p.write("scale.spl", "0.5 0.5\n");
    production(p,
               "[imagePart]\nstart 0\nend 10\nlayer 1\nparam 0.5 0.5\nstring red.tga\nspline missing.spl\n"
               "[image2D]\nstart 0\nend 10\nlayer 2\nstring pic.tga\nspline scale.spl\n"
               "[image]\nstart 0\nend 10\nlayer 3\nstring missing.tga\nspline scale.spl\n",
               0.3f, "debug 1\n");
    RunResult r = harness::run_debug(p, 4);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("Error: Error loading 'missing.tga'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Error: Error loading 'missing.spl'"), std::string::npos) << r.err;
    ASSERT_GE(r.frames.size(), 3u);
    Image f = r.frame(2);
    // Scale 0.5 of a height-1 picture: 90 rows high, 180 columns wide, centred.
    EXPECT_TRUE(near(f, 320, 240, BLUE));
    EXPECT_TRUE(near(f, 320 - 85, 240 - 40, BLUE));
    EXPECT_TRUE(near(f, 320 - 95, 240, RED));
    EXPECT_TRUE(near(f, 600, 400, RED));
    EXPECT_NE(r.err.find("Error: Spline not found for section \n"), std::string::npos);
}
