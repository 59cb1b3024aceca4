// Demo control keys sent to the engine's window with xdotool: quit,
// screenshots, pause/resume/restart, and the overlays as the window shows them.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "harness/debug_run.h"
#include "harness/harness.h"
#include "window_grab.h"

using harness::Image;
using harness::Production;
using harness::RunOptions;
using harness::RunResult;

namespace {

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool inked(const Image& img, int x, int y) {
    const harness::Rgba c = img.at(x, y);
    return c.r > 127 || c.g > 127 || c.b > 127;
}

// Pixels of a printable ASCII character's 16 x 16 cell drawn at (x0, y0) that
// differ from the shipped font picture (cell k = character - 32 for ASCII).
int glyph_mismatches(const Image& window, const Image& font, char c, int x0, int y0) {
    const int k = c - 32, column = k % 16, row = k / 16;
    int bad = 0;
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) {
            const bool want = font.at(column * 16 + x, row * 16 + y).a > 127;
            if (want != inked(window, x0 + x, y0 + y)) bad++;
        }
    }
    return bad;
}

int ink_in(const Image& img, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) n += inked(img, x, y);
    return n;
}

bool shows_text(const Image& window, const Image& font, const char* text, int x0, int y0) {
    if (window.width < 320 || window.height < 96) return false;
    for (int i = 0; text[i]; i++) {
        if (glyph_mismatches(window, font, text[i], x0 + 16 * i, y0) != 0) return false;
    }
    return true;
}

// Grabs the window until `ok` holds (frames keep coming, and the first ones
// may still be the loading screen); returns the last grab.
Image grab_until(const std::string& window, const std::function<bool(const Image&)>& ok) {
    Image img;
    for (int i = 0; i < 100; i++) {
        img = window_grab::grab(window);
        if (ok(img)) break;
        pause_ms(100);
    }
    return img;
}

// The "%f" lines printed by Return, in order.
std::vector<double> printed_times(const std::string& out) {
    std::vector<double> times;
    std::istringstream in(out);
    std::string line;
    const std::regex number("^[0-9]+\\.[0-9]{6}$");
    while (std::getline(in, line)) {
        if (std::regex_match(line, number)) times.push_back(std::stod(line));
    }
    return times;
}

}  // namespace

TEST(ControlKeys, ScreenshotsThenEscapeEndsWithExitCodeZero) {
    Production p;
    p.loading_section();
    p.font();
    p.write("main.dsq", "demo_end 0\nsound 0\n");
    RunOptions o;
    o.while_running = [&p](pid_t pid) {
        const std::string w = harness::wait_for_window(p.window_name());
        ASSERT_FALSE(w.empty());
        // Each picture is taken at the next finished frame: wait for its file.
        auto saved = [&p](const char* name) {
            for (int i = 0; i < 3000 && access(p.path(name).c_str(), F_OK) != 0; i++) pause_ms(20);
            return access(p.path(name).c_str(), F_OK) == 0;
        };
        harness::send_key(w, "s");
        ASSERT_TRUE(saved("screen00.tga"));
        harness::send_key(w, "s");
        ASSERT_TRUE(saved("screen01.tga"));
        harness::escape_until_gone(p, pid);
    };
    RunResult r = p.run(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const char* name : {"screen00.tga", "screen01.tga"}) {
        Image shot;
        std::string error;
        EXPECT_TRUE(harness::tga_read(p.path(name), shot, &error)) << name << ": " << error;
        EXPECT_EQ(shot.width, 640);
        EXPECT_EQ(shot.height, 480);
    }
    EXPECT_NE(access(p.path("screen02.tga").c_str(), F_OK), 0);
}

// One debug run: the overlays toggled and read from the window, then pause,
// resume and restart observed through the times Return prints.
TEST(ControlKeys, DebugKeysToggleOverlaysPauseResumeAndRestart) {
    Production p;
    p.loading_section();
    p.font();
    p.write("main.dsq", "demo_end 0\nsound 0\ndebug 1\n");
    Image font;
    ASSERT_TRUE(harness::tga_read(std::string(VANTOR_SOURCE_DIR) + "/data/fonts/font.tga", font));
    Image small, full, none;
    RunOptions o;
    o.while_running = [&](pid_t pid) {
        const std::string w = harness::wait_for_window(p.window_name());
        ASSERT_FALSE(w.empty());
        // The overlays are drawn by played frames only: the first grab that
        // shows "fps" also tells that loading is over.
        harness::send_key(w, "f");
        small = grab_until(w, [&](const Image& i) { return shows_text(i, font, "fps", 0, 0); });
        harness::send_key(w, "t");
        full = grab_until(w, [&](const Image& i) { return shows_text(i, font, "sound", 0, 32); });
        harness::send_key(w, "t");
        none = grab_until(w, [&](const Image& i) { return i.width > 0 && ink_in(i, 0, 0, 320, 48) == 0; });
        // Every key below waits for the engine's answer on standard output:
        // its trace of the play state, or the time Return prints.
        auto times_printed = [&p](size_t n) {
            return p.wait_for_output_where([n](const std::string& out) { return printed_times(out).size() >= n; });
        };
        harness::send_key(w, "space");  // pause
        ASSERT_TRUE(p.wait_for_output("Vantor: paused at", 60));
        harness::send_key(w, "Return");
        ASSERT_TRUE(times_printed(1));
        pause_ms(400);  // wall time passes while paused; no bound depends on it
        harness::send_key(w, "Return");
        ASSERT_TRUE(times_printed(2));
        harness::send_key(w, "space");  // resume
        ASSERT_TRUE(p.wait_for_output("Vantor: playing from", 60));
        // Return until the demo time has moved on by more than 0.2 s.
        for (size_t n = 3; n < 200; n++) {
            harness::send_key(w, "Return");
            ASSERT_TRUE(times_printed(n));
            const std::vector<double> t = printed_times(p.output());
            if (t.back() > t[1] + 0.2) break;
        }
        harness::send_key(w, "F1");  // restart
        ASSERT_TRUE(p.wait_for_output("Vantor: restarted at", 60));
        const size_t before_restart = printed_times(p.output()).size();
        harness::send_key(w, "Return");
        ASSERT_TRUE(times_printed(before_restart + 1));
        harness::escape_until_gone(p, pid);
    };
    RunResult r = p.run(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;

    // "fps N" at the window's top-left corner, glyph for glyph from the font,
    // on one line.
    EXPECT_TRUE(shows_text(small, font, "fps", 0, 0));
    EXPECT_EQ(ink_in(small, 0, 16, 320, 48), 0);
    // The full overlay: "fps N", "frames - time/end", "sound ...", "texmem
    // ...", then the play-state caption.
    EXPECT_TRUE(shows_text(full, font, "fps", 0, 0));
    EXPECT_GT(ink_in(full, 0, 16, 320, 32), 0);
    EXPECT_TRUE(shows_text(full, font, "sound", 0, 32));
    EXPECT_TRUE(shows_text(full, font, "play", 0, 64));
    EXPECT_FALSE(shows_text(full, font, "paused", 0, 64));
    // 't' again hides both.
    EXPECT_EQ(ink_in(none, 0, 0, 320, 48), 0);

    const std::vector<double> t = printed_times(r.out);
    ASSERT_GE(t.size(), 4u) << r.out;
    EXPECT_EQ(t[0], t[1]);                   // paused: the time stands still
    EXPECT_GT(t[t.size() - 2], t[1] + 0.2);  // resumed
    for (size_t i = 3; i + 1 < t.size(); i++) EXPECT_GE(t[i], t[i - 1]) << i;
    EXPECT_LT(t.back(), t[0]);               // restarted at demo_start 0
    // The traces carry the same times.
    char paused[64];
    snprintf(paused, sizeof paused, "Trace: Vantor: paused at %f\n", t[0]);
    EXPECT_NE(r.out.find(paused), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Trace: Vantor: restarted at 0.000000\n"), std::string::npos) << r.out;
}
