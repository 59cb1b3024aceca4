// Distortion effects, run headless: recorded frames of a picture redrawn
// through the swirl, wave, formula and Bezier meshes, and the load messages.
// Window and viewport 640 x 480 (not panoramic); the picture fills it.
#include <gtest/gtest.h>

#include <string>

#include "harness/debug_run.h"
#include "harness/harness.h"

using harness::BLACK;
using harness::BLUE;
using harness::GREEN;
using harness::Image;
using harness::near;
using harness::Production;
using harness::RED;
using harness::Rgba;
using harness::RunResult;
using harness::WHITE;

namespace {

// Quadrants of a 512 x 512 picture: red top-left, green top-right, blue
// bottom-left, white bottom-right; the edges cross at (320, 240) on screen.
Rgba quadrant(int x, int y) {
    if (y < 256) return x < 256 ? RED : GREEN;
    return x < 256 ? BLUE : WHITE;
}

// A production drawing the quadrants (layer 1) under `effect` (layer 2).
void production(Production& p, const std::string& effect, const std::string& config = "") {
    p.loading_section();
    p.font();
    p.picture("pic.tga", 512, 512, quadrant);
    p.write("main.dsq", "demo_end 0.3\nrecord 1\nrecord_fps 10\nsound 0\ngl_panoramic 0\n" + config +
                            "[background]\nstart 0\nend 10\nlayer 1\nstring pic.tga\n" + effect);
}

Image last_frame(const Production& p) {
    RunResult r = p.run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    if (r.frames.empty()) return Image();
    return r.frame(r.frames.size() - 1);
}

// The quadrants as drawn, their edges moved by (dx, dy) pixels (right, down).
void expect_quadrants(const Image& f, int dx, int dy) {
    const int ex = 320 + dx, ey = 240 + dy;
    EXPECT_TRUE(near(f, ex - 4, 100, RED));
    EXPECT_TRUE(near(f, ex + 4, 100, GREEN));
    EXPECT_TRUE(near(f, ex - 4, 400, BLUE));
    EXPECT_TRUE(near(f, ex + 4, 400, WHITE));
    EXPECT_TRUE(near(f, 100, ey - 4, RED));
    EXPECT_TRUE(near(f, 100, ey + 4, BLUE));
    EXPECT_TRUE(near(f, 540, ey - 4, GREEN));
    EXPECT_TRUE(near(f, 540, ey + 4, WHITE));
}

std::string section(const char* type, const std::string& lines) {
    return std::string("[") + type + "]\nstart 0\nend 10\nlayer 2\n" + lines;
}

}  // namespace

TEST(Distortions, RenderMeshModeZeroShiftsTowardTheLowerLeftAndModeNineLeavesThePicture) {
    struct Case {
        int mode;
        int dx, dy;  // 1 % of 640 and of 480, rounded
    };
    for (const Case& c : {Case{0, -6, 5}, Case{9, 0, 0}}) {
        SCOPED_TRACE(c.mode);
        Production p;
        production(p, section("efxRenderMesh", "param " + std::to_string(c.mode) + " 1 1\n"));
        expect_quadrants(last_frame(p), c.dx, c.dy);
    }
}

TEST(Distortions, SwirlWithoutRadiusLeavesThePictureAndATwistTurnsItCounterClockwise) {
    {
        Production p;
        p.write("still.spl", "0.5 0.5 0 9\n");
        production(p, section("efxSwirl", "param 1 1 1\nspline still.spl\n"));
        expect_quadrants(last_frame(p), 0, 0);
    }
    // A red mark right of the centre (0.7, 0.5) turns by a quarter at distance
    // 0.2: strength x (0.4 - 0.2) = pi / 2, so it shows above the centre.
    Production p;
    p.loading_section();
    p.font();
    p.picture("mark.tga", 512, 512, [](int x, int y) {
        return (x >= 343 && x < 374 && y >= 240 && y < 272) ? RED : BLACK;
    });
    p.write("twist.spl", "0.5 0.5 0.4 7.853982\n");
    p.write("main.dsq",
            "demo_end 0.3\nrecord 1\nrecord_fps 10\nsound 0\ngl_panoramic 0\n"
            "[background]\nstart 0\nend 10\nlayer 1\nstring mark.tga\n" +
                section("efxSwirl", "param 1 1 1\nspline twist.spl\n"));
    const Image f = last_frame(p);
    EXPECT_TRUE(near(f, 320, 144, RED, 40));    // (0.5, 0.7)
    EXPECT_TRUE(near(f, 448, 240, BLACK, 40));  // where it was
    EXPECT_TRUE(near(f, 320, 336, BLACK, 40));  // (0.5, 0.3): not turned the other way
}

TEST(Distortions, RenderMesh2ReproducesThePictureFromItsFormulaAndMirrorsIt) {
    {
        Production p;
        production(p, section("efxRenderMesh2", "string u=(x+1)/2;v=(y+1)/2;\nstring red=1;\n"));
        expect_quadrants(last_frame(p), 0, 0);
    }
    Production p;
    production(p, section("efxRenderMesh2", "string u = (1 - x) / 2; v = (y + 1) / 2;\nstring alpha=1;\n"));
    const Image f = last_frame(p);
    EXPECT_TRUE(near(f, 100, 100, GREEN));
    EXPECT_TRUE(near(f, 540, 100, RED));
    EXPECT_TRUE(near(f, 100, 400, WHITE));
    EXPECT_TRUE(near(f, 540, 400, BLUE));
}

TEST(Distortions, DeformWithoutSplinesLeavesThePictureAndOneSplineBendsItsPoint) {
    {
        Production p;
        production(p, section("efxDeform", "param 4 20 20\n"));
        expect_quadrants(last_frame(p), 0, 0);
    }
    // 3 x 3 net: the middle point pushed 160 pixels right moves the middle of
    // the surface by a quarter of that; a spline naming a point outside the net
    // changes nothing.
    Production p;
    p.write("push.spl", "1 1 160 0 0\n");
    p.write("outside.spl", "3 1 -300 0 0\n");
    production(p, section("efxDeform", "param 3 24 24\nspline push.spl\nspline outside.spl\n"));
    const Image f = last_frame(p);
    EXPECT_TRUE(near(f, 350, 200, RED));
    EXPECT_TRUE(near(f, 378, 200, GREEN));
    EXPECT_TRUE(near(f, 100, 100, RED));    // the corners stay
    EXPECT_TRUE(near(f, 600, 450, WHITE));
}

TEST(Distortions, BadSectionsEndTheRunWithTheirMessages) {
    struct Case {
        std::string section;
        std::string message;
    };
    const Case cases[] = {
        {section("efxSwirl", "param 1 1\n"), "Error: efxSwirl (2, 0.000000 -> 10.000000): 3 params needed\n"},
        {section("efxSwirl", "param 1 1 1\n"), "Error: efxSwirl (2, 0.000000 -> 10.000000): 1 spline needed\n"},
        {section("efxRenderMesh", "param 0\n"), "Error: efxRenderMesh (2, 0.000000 -> 10.000000): 3 params needed\n"},
        {section("efxRenderMesh2", "string u=x;\n"),
         "Error: efxRenderMesh2 (2, 0.000000 -> 10.000000): 2 strings needed (equation for deformation and RGBA "
         "variation)\n"},
        {section("efxRenderMesh2", "string u=1/0;\nstring red=1;\n"),
         "Error: efxRenderMesh2 (2, 0.000000 -> 10.000000): efxRenderMesh2: Expression Evaluation Error for "
         "deformation (20)\n"},
        {section("efxDeform", "param 3 20\n"), "Error: efxDeform (2, 0.000000 -> 10.000000): 3 params needed\n"},
        {section("efxDeform", "param 1 20 20\n"),
         "Error: efxDeform (2, 0.000000 -> 10.000000): efxDeform: control grid size 1 outside the allowed range 2 "
         "to "},
        {section("efxDeform", "param 200 20 20\n"),
         "Error: efxDeform (2, 0.000000 -> 10.000000): efxDeform: control grid size 200 outside the allowed "
         "range 2 to "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        Production p;
        production(p, c.section);
        RunResult r = p.run();
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    }
}

TEST(Distortions, DebugModeShowsTheFormulaMeshAndRefusedSectionsDrawNothing) {
    // Debug mode with the timing key: efxRenderMesh2 marks its points in the
    // colour of its colour formula (yellow) over a black picture. Sections
    // refused at load print their message and leave the frame alone.
    Production p;
    p.loading_section();
    p.font();
    p.solid("black.tga", 8, 8, BLACK);
    p.write("main.dsq",
            "demo_end 0.3\nrecord 1\nrecord_fps 10\nsound 0\ngl_panoramic 0\ndebug 1\ntiming 1\n"
            "[background]\nstart 0\nend 10\nlayer 1\nstring black.tga\n" +
                section("efxRenderMesh2", "string u=(x+1)/2;v=(y+1)/2;\nstring red=1;green=1;blue=0;\n") +
                "[efxDeform]\nstart 0\nend 10\nlayer 3\nparam 1 8 8\n"
                "[efxSwirl]\nstart 0\nend 10\nlayer 4\nparam 1 1 1\n"
                "[efxRenderMesh]\nstart 0\nend 10\nlayer 5\n");
    RunResult r = harness::run_debug(p, 4, 90);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (const char* message : {"efxDeform: control grid size 1 outside the allowed range 2 to ",
                                "efxSwirl (4, 0.000000 -> 10.000000): 1 spline needed",
                                "efxRenderMesh (5, 0.000000 -> 10.000000): 3 params needed"}) {
        EXPECT_NE(r.err.find(message), std::string::npos) << message << "\n" << r.err;
    }
    ASSERT_GE(r.frames.size(), 3u);
    const Image f = r.frame(2);
    const Rgba YELLOW{255, 255, 0, 255};
    // Points at x = -0.5, y = 0.5 and x = 0.25, y = -0.25: columns 160 and 400,
    // rows 120 and 300; between them black.
    for (auto xy : {std::pair<int, int>{160, 120}, {400, 300}}) {
        bool seen = false;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) seen = seen || near(f, xy.first + dx, xy.second + dy, YELLOW, 40);
        }
        EXPECT_TRUE(seen) << xy.first << "," << xy.second;
    }
    EXPECT_TRUE(near(f, 168, 126, BLACK, 0));
    EXPECT_TRUE(near(f, 320 + 8, 240 + 6, BLACK, 0));
}
