// Cameras and lights, run headless: recorded frames of a picture quad placed
// in front of the camera, the load messages, and the free camera driven with
// keys through xdotool.
// Default window 640 x 480; panoramic: viewport 640 x 360 at rows 60..419,
// centre (320, 240).
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/debug_run.h"
#include "harness/harness.h"
#include "harness/recorded.h"

using harness::BLACK;
using harness::Image;
using harness::near;
using harness::Production;
using harness::RED;
using harness::run_ok;
using harness::RunOptions;
using harness::RunResult;

namespace {

void production(Production& p, const std::string& sections, float end = 0.3f, const std::string& config = "") {
    harness::recorded_production(p, sections, end, config);
}


// A camera section on layer 1 with the given spline keys and param, and a red
// picture of w x h texels (one unit a texel) 4 units down -z on layer 2.
void camera_and_quad(Production& p, const std::string& camera_keys, float param, int w, int h,
                     const std::string& config = "") {
    p.solid("red.tga", w, h, RED);
    p.write("cam.spl", camera_keys);
    p.write("quad.spl", "1 1 1 0 0 0 0 0 -4\n");
    production(p,
               "[camera]\nstart 0\nend 10\nlayer 1\nparam " + std::to_string(param) +
                   "\nspline cam.spl\n"
                   "[image]\nstart 0\nend 10\nlayer 2\nstring red.tga\nspline quad.spl\n",
               0.3f, config);
}

// The dump lines ("%f" thirteen times) printed on standard output, in order.
std::vector<std::vector<double>> dump_lines(const std::string& out) {
    std::vector<std::vector<double>> lines;
    std::istringstream in(out);
    std::string line;
    const std::regex dump("^(-?[0-9]+\\.[0-9]{6} ){12}-?[0-9]+\\.[0-9]{6}$");
    while (std::getline(in, line)) {
        if (!std::regex_match(line, dump)) continue;
        std::istringstream fields(line);
        std::vector<double> v;
        double x;
        while (fields >> x) v.push_back(x);
        lines.push_back(v);
    }
    return lines;
}

}  // namespace

// The camera's spline sets the view and the projection: looking down -z the
// quad is centred, looking down +z it is behind the eye, a narrower field of
// view enlarges it, and the roll channel (13 channels only) turns it.
TEST(Camera, SplineChannelsPlaceTheView) {
    struct Case {
        const char* name;
        const char* keys;
        int w, h;
        std::vector<std::pair<int, int>> red, black;  // frame pixels
    };
    // At fov 90 and 4 units away a unit is 45 pixels: a 2 x 2 quad covers
    // 275..365 x 195..285; an 8 x 2 quad 140..500 x 195..285.
    const Case cases[] = {
        {"down -z", "0 0 0 0 0 0 0 0 -100 90 0.1 500\n", 2, 2, {{320, 240}, {290, 210}}, {{260, 240}, {320, 180}}},
        {"down +z", "0 0 0 0 0 0 0 0 100 90 0.1 500\n", 2, 2, {}, {{320, 240}, {290, 210}}},
        // fov 45: a unit is about 108 pixels at 4 units.
        {"fov 45", "0 0 0 0 0 0 0 0 -100 45 0.1 500\n", 2, 2, {{320, 240}, {240, 160}}, {{320, 100}}},
        {"12 channels, wide", "0 0 0 0 0 0 0 0 -100 90 0.1 500\n", 8, 2, {{170, 240}, {470, 240}},
         {{320, 150}, {320, 330}}},
        {"13 channels, roll 90", "0 0 0 0 0 0 0 0 -100 90 0.1 500 90\n", 8, 2, {{320, 100}, {320, 380}},
         {{170, 240}, {470, 240}}},
        // Angle y 180 turns the view round after the look-at: the quad is behind.
        {"angle y 180", "0 0 0 0 180 0 0 0 -100 90 0.1 500\n", 2, 2, {}, {{320, 240}}},
        // The eye moved 2 units right: the quad shows 90 pixels left of the centre.
        {"eye x 2", "2 0 0 0 0 0 2 0 -100 90 0.1 500\n", 2, 2, {{230, 240}}, {{320, 240}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Production p;
        camera_and_quad(p, c.keys, 0, c.w, c.h);
        RunResult r = run_ok(p);
        Image f = r.frame(r.frames.size() - 1);
        for (auto xy : c.red) EXPECT_TRUE(near(f, xy.first, xy.second, RED)) << xy.first << "," << xy.second;
        for (auto xy : c.black) EXPECT_TRUE(near(f, xy.first, xy.second, BLACK, 0)) << xy.first << "," << xy.second;
    }
}

// With param 1 and no debug mode the camera keeps its load values (eye at the
// origin looking down -z, fov 90) and the spline, which looks the other way,
// is never evaluated.
TEST(Camera, FreeCameraOutsideDebugModeStaysAtItsLoadValues) {
    Production p;
    camera_and_quad(p, "0 0 0 0 0 0 0 0 100 45 0.1 500\n", 1, 2, 2);
    RunResult r = run_ok(p);
    Image f = r.frame(r.frames.size() - 1);
    EXPECT_TRUE(near(f, 320, 240, RED));
    EXPECT_TRUE(near(f, 290, 210, RED));
    EXPECT_TRUE(near(f, 260, 240, BLACK, 0));  // fov 90, not the spline's 45
}

// Wrong counts and bad light indices, each ending a release run.
TEST(CameraLight, CountMessages) {
    struct Case {
        const char* section;
        const char* message;
    } cases[] = {
        {"[camera]\nstart 0\nend 1\nlayer 1\nparam 0\n", "camera (1, 0.000000 -> 1.000000): 1 spline needed"},
        {"[camera]\nstart 0\nend 1\nlayer 1\nspline cam.spl\n", "camera (1, 0.000000 -> 1.000000): 1 float needed"},
        {"[light]\nstart 0\nend 1\nlayer 1\nspline cam.spl\nspline cam.spl\n",
         "light (1, 0.000000 -> 1.000000): 1 param needed"},
        {"[light]\nstart 0\nend 1\nlayer 1\nparam 0\nspline cam.spl\n",
         "light (1, 0.000000 -> 1.000000): 2 splines needed"},
        {"[light]\nstart 0\nend 1\nlayer 1\nparam 8\nspline cam.spl\nspline cam.spl\n",
         "light (1, 0.000000 -> 1.000000): Invalid light index"},
        {"[light]\nstart 0\nend 1\nlayer 1\nparam -1\nspline cam.spl\nspline cam.spl\n",
         "light (1, 0.000000 -> 1.000000): Invalid light index"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        // Outside debug mode the message ends the run with exit code 1.
        Production p;
        p.write("cam.spl", "0 0 0 0 0 0 0 0 -100 90 0.1 500\n");
        production(p, c.section);
        RunResult r = p.run();
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find(std::string("Error: ") + c.message + "\n"), std::string::npos) << r.err;
    }
}

// Light indices are truncated toward zero: 7.9 is light 7 and -0.5 light 0
// (8 and -1 are refused, see above).
TEST(Light, IndexTruncatesTowardZero) {
    Production p;
    p.write("colours.spl", "1 1 1 1 1 1 1 1 1\n");
    p.write("direction.spl", "0 0 1\n");
    std::string sections;
    for (const char* index : {"7.9", "-0.5"}) {
        sections += std::string("[light]\nstart 0\nend 10\nlayer 1\nparam ") + index +
                    "\nspline colours.spl\nspline direction.spl\n";
    }
    production(p, sections);
    run_ok(p);
}

// The free camera in debug mode: h held moves the eye forward, each press of c
// prints one dump line, and holding a digit suspends the flight and the dump.
TEST(Camera, FreeFlightKeysAndDump) {
    Production p;
    camera_and_quad(p, "0 0 0 0 0 0 0 0 100 45 0.1 500\n", 1, 2, 2, "debug 1\n");
    p.write("main.dsq", "demo_end 0\nsound 0\ndebug 1\n"
                        "[camera]\nstart 0\nend 100\nlayer 1\nparam 1\nspline cam.spl\n");
    // Every step waits for the dump lines the engine prints, never on the
    // clock: a key is held until its effect shows in a dump.
    size_t flown = 0, decayed = 0, suspended_before = 0, suspended_after = 0;
    RunOptions o;
    o.while_running = [&](pid_t pid) {
        const std::string w = harness::wait_for_window(p.window_name());
        ASSERT_FALSE(w.empty());
        auto key = [&w](const char* action, const char* name) {
            harness::shell("xdotool windowactivate --sync " + w + " >/dev/null 2>&1; xdotool " + action +
                           " --window " + w + " " + name + " >/dev/null 2>&1");
        };
        auto lines = [&p]() { return dump_lines(p.output()); };
        // Holds c until its dump line comes (the engine looks at the keys
        // held once a frame); false when none came.
        auto dump = [&]() {
            const size_t n = lines().size();
            key("keydown", "c");
            const bool printed =
                p.wait_for_output_where([n](const std::string& out) { return dump_lines(out).size() > n; });
            key("keyup", "c");
            return printed;
        };
        ASSERT_TRUE(p.wait_for_output("main demo loop!", 90));
        ASSERT_TRUE(dump());  // first dump: the load values
        key("keydown", "h");  // forward, until the eye has moved half a unit
        for (int i = 0; i < 200 && lines().back()[2] > -0.5; i++) ASSERT_TRUE(dump());
        key("keyup", "h");
        flown = lines().size() - 1;
        // The speed decays to 0: two dumps in a row at the same place.
        for (int i = 0; i < 500; i++) {
            ASSERT_TRUE(dump());
            const auto l = lines();
            if (l[l.size() - 1][2] == l[l.size() - 2][2]) break;
        }
        decayed = lines().size() - 1;
        // Holding a digit suspends the dump: c held with it prints nothing
        // (the engine cannot be asked whether frames went by meanwhile, so
        // this one step holds the keys for a while), and c alone prints again.
        suspended_before = lines().size();
        key("keydown", "3");
        key("keydown", "c");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        key("keyup", "c");
        key("keyup", "3");
        ASSERT_TRUE(dump());
        suspended_after = lines().size();
        key("keydown", "u");  // the field of view grows a degree a frame
        for (int i = 0; i < 200 && lines().back()[9] <= 90; i++) ASSERT_TRUE(dump());
        key("keyup", "u");
        harness::escape_until_gone(p, pid);
    };
    RunResult r = p.run(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto lines = dump_lines(r.out);
    ASSERT_GE(lines.size(), 5u) << r.out;
    EXPECT_EQ(lines[0], (std::vector<double>{0, 0, 0, 0, 0, 0, 0, 0, -100, 90, 0.1, 500, 0}));
    // Forward is -z: eye and target moved together, nothing else changed.
    ASSERT_LT(flown, lines.size());
    EXPECT_LT(lines[flown][2], -0.5);
    EXPECT_NEAR(lines[flown][8] - lines[flown][2], -100, 1e-3);
    EXPECT_EQ(lines[flown][0], 0);
    EXPECT_EQ(lines[flown][9], 90);
    ASSERT_LT(decayed, lines.size());
    EXPECT_EQ(lines[decayed][2], lines[decayed - 1][2]);  // the speed had decayed to 0
    EXPECT_EQ(suspended_after, suspended_before + 1);
    EXPECT_EQ(lines.back()[2], lines[decayed][2]);  // u changes the view, not the place
    EXPECT_GT(lines.back()[9], 90);
}
