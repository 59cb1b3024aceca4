// The loading screen as the window shows it while loading, Escape during
// loading, the loading and efxRepeat messages, and efxRepeat drawing only
// inside its runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "harness/harness.h"
#include "window_grab.h"

using harness::Image;
using harness::Production;
using harness::Rgba;
using harness::RunOptions;
using harness::RunResult;

namespace {

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A loading section with a black picture under a white one that fades in, a
// green frame and a red bar across the middle of the window.
std::string loading_script(const std::string& params, const char* strings) {
    return "[loading]\nstart 0\nend 0.001\nlayer 0\n" + std::string(strings) + params;
}
const char* const TWO_PICTURES = "string data/loading/back.tga\nstring data/loading/front.tga\n";
const char* const SEVENTEEN = "param 1 0 0 1  0.1 0.45 0.9 0.55\nparam 0 1 0 1  0.05 0.4 0.95 0.6  0.005\n";

void loading_pictures(Production& p) {
    p.solid("data/loading/back.tga", 4, 4, Rgba{0, 0, 0, 255});
    p.solid("data/loading/front.tga", 4, 4, Rgba{255, 255, 255, 255});
}

bool red(Rgba c) { return c.r > 200 && c.g < 60 && c.b < 60; }

// Red pixels along the bar's middle row, from its left end.
int bar_pixels(const Image& img) {
    int n = 0;
    for (int x = 64; x < 576; x++) n += red(img.at(x, 240));
    return n;
}

}  // namespace

TEST(LoadingScreen, ShowsProgressAndEscapeEndsLoadingWithExitCodeZero) {
    Production p;
    p.font();
    loading_pictures(p);
    p.write("loading.dsq", loading_script(SEVENTEEN, TWO_PICTURES));
    // Thousands of sections without load work, each step made 2 ms longer
    // (the test aid), so that loading takes seconds on any machine.
    std::string many = "debug 1\nsound 0\ndemo_end 1\n";
    for (int i = 0; i < 2000; i++) many += "[efxInverse]\nstart 0\nend 1\n";
    p.write("main.dsq", many);
    Image shot;
    RunOptions o;
    o.env = {"VANTOR_LOAD_STEP_DELAY_MS=2"};
    o.while_running = [&](pid_t) {
        const std::string w = harness::wait_for_window(p.window_name());
        ASSERT_FALSE(w.empty());
        for (int i = 0; i < 100; i++) {
            shot = window_grab::grab(w);
            const int bar = shot.width == 640 ? bar_pixels(shot) : 0;
            if (bar > 20 && bar < 490) break;
            pause_ms(50);
        }
        harness::send_key(w, "Escape");
    };
    RunResult r = p.run(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("loading: start"), std::string::npos);
    EXPECT_EQ(r.out.find("main demo loop!"), std::string::npos) << "Escape came after loading";

    ASSERT_EQ(shot.width, 640);
    // The bar grows from its left end; the white picture fades in with the
    // same fraction over the black one.
    const int bar = bar_pixels(shot);
    EXPECT_TRUE(red(shot.at(66, 240)));
    EXPECT_FALSE(red(shot.at(573, 240)));
    const float fraction = bar / 512.0f;
    EXPECT_NEAR(shot.at(320, 100).r / 255.0f, fraction, 0.03f);
    EXPECT_EQ(shot.at(320, 100).r, shot.at(320, 100).b);
    // The green frame at x = 0.05 of the width.
    const Rgba frame = shot.at(32, 240);
    EXPECT_TRUE(frame.g > 200 && frame.r < 60) << int(frame.r) << "," << int(frame.g);
}

TEST(LoadingScreen, BadInputMessages) {
    const std::string back = "[efxRepeat]\nstart 0\nend 1\nlayer 1\n";
    const struct {
        bool font;
        std::string loading, main;
        std::string message;
    } cases[] = {
        {false, loading_script(SEVENTEEN, TWO_PICTURES), "",
         "Error: Error loading 'data/fonts/font.tga': "},
        {true, loading_script("param 1 0 0 1  0.1 0.45 0.9 0.55\nparam 0 1 0 1  0.05 0.4 0.95 0.6\n", TWO_PICTURES),
         "", "Error: loading (0, 0.000000 -> 0.001000): 17 params needed\n"},
        {true, loading_script(std::string(SEVENTEEN) + "param 9\n", TWO_PICTURES), "",
         "Error: loading (0, 0.000000 -> 0.001000): 17 params needed\n"},
        {true, loading_script(SEVENTEEN, "string data/loading/back.tga\n"), "",
         "Error: loading (0, 0.000000 -> 0.001000): 2 strings needed\n"},
        {true, loading_script(SEVENTEEN, TWO_PICTURES), back + "string nosuch\nparam 1 1 0\n",
         "Error: efxRepeat (1, 0.000000 -> 1.000000): unknown section 'nosuch'\n"},
        {true, loading_script(SEVENTEEN, TWO_PICTURES), back + "string background\nparam 1 1\n",
         "Error: efxRepeat (1, 0.000000 -> 1.000000): 3 float(s) needed\n"},
        {true, loading_script(SEVENTEEN, TWO_PICTURES), back + "param 1 1 0\n",
         "Error: efxRepeat (1, 0.000000 -> 1.000000): 1 string(s) needed\n"},
    };
    for (const auto& c : cases) {
        Production p;
        if (c.font) p.font();
        loading_pictures(p);
        p.write("loading.dsq", c.loading);
        p.write("main.dsq", "sound 0\ndemo_end 0.5\n" + c.main);
        RunResult r = p.run();
        EXPECT_EQ(r.exit_code, 1) << c.message;
        EXPECT_EQ(r.err.compare(0, c.message.size(), c.message), 0) << r.err;
    }
}

// Debug mode reports the unknown wrapped type and plays on without calling
// any hook of it.
TEST(Repeat, UnknownWrappedTypeInDebugModeKeepsPlaying) {
    Production p;
    p.loading_section();
    p.font();
    p.write("main.dsq",
            "sound 0\ndebug 1\ndemo_end 0\nrecord 1\nrecord_fps 20\n"
            "[efxRepeat]\nstart 0\nend 5\nlayer 1\nstring nosuch\nstring x.tga\nparam 0.2 0.1 0 7\n");
    mkdir(p.path("video").c_str(), 0755);
    RunOptions o;
    o.while_running = [&](pid_t pid) {
        for (int i = 0; i < 300 && access(p.path("video/00000010.tga").c_str(), F_OK) != 0; i++) pause_ms(50);
        kill(pid, SIGTERM);
    };
    RunResult r = p.run(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("Error: efxRepeat (1, 0.000000 -> 5.000000): unknown section 'nosuch'\n"), std::string::npos)
        << r.err;
    EXPECT_GE(r.frames.size(), 10u);
}

// A background picture wrapped in efxRepeat from 0 to 2 s with period 1 and
// runs of 0.5 s: it shows from 0 to 0.5 and from 1 to 1.5 s only.
TEST(Repeat, WrappedPictureShowsOnlyInsideItsRuns) {
    Production p;
    p.loading_section();
    p.font();
    p.solid("data/white.tga", 8, 8, Rgba{255, 255, 255, 255});
    p.write("main.dsq",
            "sound 0\ndemo_end 1.9\nrecord 1\nrecord_fps 8\n"
            "[efxRepeat]\nstart 0\nend 2\nlayer 1\nstring background\nstring data/white.tga\nparam 1 0.5 0\n");
    mkdir(p.path("video").c_str(), 0755);
    RunResult r = p.run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.frames.size(), 16u);  // 0 to 1.875 s in steps of 1/8 s
    std::string shown;
    for (size_t i = 0; i < r.frames.size(); i++) shown += r.frame(i).at(320, 240).r > 127 ? 'x' : '.';
    EXPECT_EQ(shown, "xxxxx...xxxxx...");
}
