// `watch 1`, run headless: files saved while the demo plays, read back from
// the window on the X server. A picture overwritten, a spline renamed in the
// script, a typo and its fix, and the bad saves that must never stop the demo.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <vector>
#include <thread>

#include "harness/harness.h"
#include "window_grab.h"

using harness::BLACK;
using harness::GREEN;
using harness::Image;
using harness::Production;
using harness::RED;
using harness::Rgba;
using harness::RunOptions;
using harness::RunResult;

namespace {

const Rgba BLUE{0, 0, 255, 255};

// 320 x 240 without letterbox: image2D's view is 2 units high, so a unit is
// 120 pixels. Scale 0.5 makes the square picture 60 pixels wide, centred at
// x = -0.6 (column 88) or x = 0.6 (column 232) on row 120.
constexpr int LEFT_X = 88, RIGHT_X = 232, ROW = 120;

std::string script(const std::string& spline, const std::string& extra_line = "") {
    return "watch 1\nsound 0\ndemo_end 0\ngl_width 320\ngl_height 240\ngl_panoramic 0\n"
           "[image2D]\nid pic\nstart 0\nend 1000\n" + extra_line + "layer 1\nstring pic.tga\nspline " + spline + "\n";
}

void production(Production& p) {
    p.loading_section();
    p.font();
    p.solid("pic.tga", 32, 32, RED);
    p.write("left.spl", "0.5 0.5 0 -0.6 0\n");
    p.write("right.spl", "0.5 0.5 0 0.6 0\n");
    p.write("main.dsq", script("left.spl"));
}

// Saves a file the way many editors do: a new file renamed over the old one.
void save_by_rename(const Production& p, const std::string& rel, const std::string& text) {
    const std::string tmp = p.path(rel + ".tmp~");
    FILE* f = fopen(tmp.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    ASSERT_EQ(rename(tmp.c_str(), p.path(rel).c_str()), 0);
}

bool is(const Image& img, int x, int y, Rgba want) { return img.width > 0 && harness::near(img, x, y, want, 40); }

// Red text on the dark strip at the bottom: pixels that are clearly red.
int red_in_bottom_strip(const Image& img) {
    int n = 0;
    for (int y = img.height - 10; y >= 0 && y < img.height; y++) {
        for (int x = 0; x < img.width; x++) {
            const Rgba c = img.at(x, y);
            if (c.r > 120 && c.g < 90 && c.b < 90) n++;
        }
    }
    return n;
}

// Grabs until `ok` holds or 30 s pass (the machine may be busy); returns the
// last grab.
Image grab_until(const std::string& window, const std::function<bool(const Image&)>& ok) {
    Image img;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        img = window_grab::grab(window);
        if (ok(img)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return img;
}

// Keeps a grab for a person to look at, in the folder VANTOR_TEST_FRAMES
// names (nothing when it is not set).
void keep(const Image& img, const std::string& name) {
    if (const char* folder = getenv("VANTOR_TEST_FRAMES")) harness::tga_write(std::string(folder) + "/" + name, img, false);
}

}  // namespace

TEST(Watch, SavedPictureSplineTypoAndFixShowWhileTheDemoGoesOn) {
    Production p;
    production(p);
    RunOptions o;
    bool alive = false;
    o.while_running = [&](pid_t pid) {
        const std::string w = harness::wait_for_window(p.window_name());
        ASSERT_FALSE(w.empty());
        ASSERT_TRUE(p.wait_for_error("Watch: "));
        Image img = grab_until(w, [](const Image& i) { return is(i, LEFT_X, ROW, RED); });
        ASSERT_TRUE(is(img, LEFT_X, ROW, RED)) << "the first picture";
        EXPECT_TRUE(is(img, RIGHT_X, ROW, BLACK));

        // The picture overwritten.
        p.solid("pic.tga", 32, 32, GREEN);
        img = grab_until(w, [](const Image& i) { return is(i, LEFT_X, ROW, GREEN); });
        EXPECT_TRUE(is(img, LEFT_X, ROW, GREEN)) << "the new picture";
        keep(img, "1-picture.tga");

        // The script's spline name changed: the picture moves right.
        save_by_rename(p, "main.dsq", script("right.spl"));
        img = grab_until(w, [](const Image& i) { return is(i, RIGHT_X, ROW, GREEN) && is(i, LEFT_X, ROW, BLACK); });
        EXPECT_TRUE(is(img, RIGHT_X, ROW, GREEN)) << "the new motion";
        EXPECT_TRUE(is(img, LEFT_X, ROW, BLACK));
        keep(img, "2-spline.tga");

        // A typo (and another spline): reported, the old version keeps playing.
        const int errors = p.error_count("not applied");
        save_by_rename(p, "main.dsq", script("left.spl", "layr 1\n"));
        ASSERT_TRUE(p.wait_for_error("not applied", errors + 1));
        img = grab_until(w, [](const Image& i) { return red_in_bottom_strip(i) > 20; });
        EXPECT_GT(red_in_bottom_strip(img), 20) << "the message on screen";
        EXPECT_TRUE(is(img, RIGHT_X, ROW, GREEN)) << "the old version plays on";
        EXPECT_TRUE(is(img, LEFT_X, ROW, BLACK));
        keep(img, "3-typo.tga");

        // The fix: the new version, the message gone.
        save_by_rename(p, "main.dsq", script("left.spl"));
        img = grab_until(w, [](const Image& i) { return is(i, LEFT_X, ROW, GREEN) && red_in_bottom_strip(i) == 0; });
        EXPECT_TRUE(is(img, LEFT_X, ROW, GREEN)) << "the fixed version";
        EXPECT_TRUE(is(img, RIGHT_X, ROW, BLACK));
        EXPECT_EQ(red_in_bottom_strip(img), 0);
        keep(img, "4-fixed.tga");

        alive = kill(pid, 0) == 0;
        harness::send_key(w, "Escape");
    };
    RunResult r = p.run(o);
    EXPECT_TRUE(alive) << "the engine never stopped";
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("Error: unknown section variable was found (file './main.dsq', line 11)"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Reload: './main.dsq' not applied, the previous version keeps playing: unknown section "
                         "variable was found (file './main.dsq', line 11)"),
              std::string::npos)
        << r.err;
}

// Deleted, emptied, binary: each reported, the old sections play
// on and the engine never stops; 1,000 saves in a burst are coalesced and the
// engine still answers the next save.
TEST(Watch, BadSavesAreReportedAndABurstIsCoalesced) {
    Production p;
    production(p);
    RunOptions o;
    bool alive = false;
    int burst_reloads = -1;
    o.while_running = [&](pid_t pid) {
        const std::string w = harness::wait_for_window(p.window_name());
        ASSERT_FALSE(w.empty());
        ASSERT_TRUE(p.wait_for_error("Watch: "));
        Image img = grab_until(w, [](const Image& i) { return is(i, LEFT_X, ROW, RED); });
        ASSERT_TRUE(is(img, LEFT_X, ROW, RED));

        // Each bad save: one more "not applied", the message on screen, the
        // red picture still at the left. Each good save after it clears it.
        const struct {
            const char* what;
            std::function<void()> bad, good;
        } cases[] = {
            {"picture truncated to 0 bytes", [&] { p.write("pic.tga", ""); }, [&] { p.solid("pic.tga", 32, 32, RED); }},
            {"picture deleted", [&] { unlink(p.path("pic.tga").c_str()); }, [&] { p.solid("pic.tga", 32, 32, RED); }},
            {"picture of binary bytes", [&] { p.write("pic.tga", std::string("\x00\x01\xff\xfe garbage", 12)); },
             [&] { p.solid("pic.tga", 32, 32, RED); }},
            {"spline of binary bytes", [&] { p.write("left.spl", std::string("\x00\xff\x13", 3)); },
             [&] { p.write("left.spl", "0.5 0.5 0 -0.6 0\n"); }},
            {"script truncated to 0 bytes", [&] { p.write("main.dsq", ""); }, [&] { p.write("main.dsq", script("left.spl")); }},
            {"script of binary bytes", [&] { p.write("main.dsq", std::string("\x00\x01[x]\xff", 6)); },
             [&] { p.write("main.dsq", script("left.spl")); }},
        };
        for (const auto& c : cases) {
            const int before = p.error_count("not applied");
            const int good = p.error_count("Reload: '");
            c.bad();
            EXPECT_TRUE(p.wait_for_error("not applied", before + 1)) << c.what;
            img = grab_until(w, [](const Image& i) { return red_in_bottom_strip(i) > 20; });
            EXPECT_GT(red_in_bottom_strip(img), 20) << c.what;
            EXPECT_TRUE(is(img, LEFT_X, ROW, RED)) << c.what << ": the old sections play on";
            c.good();
            EXPECT_TRUE(p.wait_for_error("Reload: '", good + 2)) << c.what;
            img = grab_until(w, [](const Image& i) { return red_in_bottom_strip(i) == 0 && is(i, LEFT_X, ROW, RED); });
            EXPECT_EQ(red_in_bottom_strip(img), 0) << c.what << ": a good save clears the message";
            EXPECT_TRUE(is(img, LEFT_X, ROW, RED)) << c.what;
        }

        // 1,000 saves of the script as fast as the disk takes them, ending on
        // the spline at the right.
        const int reloads = p.error_count("Reload: './main.dsq': ");
        for (int i = 0; i < 1000; i++) p.write("main.dsq", script(i % 2 ? "right.spl" : "left.spl"));
        img = grab_until(w, [](const Image& i) { return is(i, RIGHT_X, ROW, RED) && is(i, LEFT_X, ROW, BLACK); });
        EXPECT_TRUE(is(img, RIGHT_X, ROW, RED)) << "the last of the burst";
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let any batch still queued be counted
        burst_reloads = p.error_count("Reload: './main.dsq': ") - reloads;
        // Still responsive: the next save shows.
        p.solid("pic.tga", 32, 32, BLUE);
        img = grab_until(w, [](const Image& i) { return is(i, RIGHT_X, ROW, BLUE); });
        EXPECT_TRUE(is(img, RIGHT_X, ROW, BLUE)) << "a save after the burst";
        keep(img, "5-after-burst.tga");

        alive = kill(pid, 0) == 0;
        harness::send_key(w, "Escape");
    };
    RunResult r = p.run(o);
    EXPECT_TRUE(alive) << "the engine never stopped";
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_GE(burst_reloads, 1);
    EXPECT_LT(burst_reloads, 100) << "a burst is coalesced";
    for (const char* message : {"Reload: './pic.tga' not applied", "Reload: './left.spl' not applied",
                                "'./main.dsq' is empty", "'./main.dsq' holds binary bytes, not script text"}) {
        EXPECT_NE(r.err.find(message), std::string::npos) << message << "\n" << r.err;
    }
}

// A script renamed, its folder renamed and back, then deleted: each section
// is drawn once whatever happens (an additive grey of 40 would show 80 when
// drawn twice), and each change is one line.
TEST(Watch, RenamedScriptsAndFoldersLeaveEachSectionOnce) {
    const Rgba GREY{40, 40, 40, 255};
    Production p;
    p.loading_section();
    p.font();
    p.solid("grey.tga", 8, 8, GREY);
    p.write("main.dsq", "watch 1\nsound 0\ndemo_end 0\ngl_width 320\ngl_height 240\ngl_panoramic 0\n");
    p.write("sub/a.dsq", "[image2D]\nstart 0\nend 1000\nlayer 1\nblend ONE ONE\nstring grey.tga\n");
    const auto grey_is = [](const Image& i, Rgba want) { return i.width > 0 && harness::near(i, 160, 120, want, 8); };
    RunOptions o;
    o.while_running = [&](pid_t) {
        const std::string w = harness::wait_for_window(p.window_name());
        ASSERT_FALSE(w.empty());
        ASSERT_TRUE(p.wait_for_error("Watch: "));
        ASSERT_TRUE(grey_is(grab_until(w, [&](const Image& i) { return grey_is(i, GREY); }), GREY));
        const struct {
            const char* what;
            std::function<int()> change;  // 0 when done
            const char* line;             // printed once the change is applied
            Rgba after;
        } steps[] = {
            {"folder renamed", [&] { return rename(p.path("sub").c_str(), p.path("sub2").c_str()); },
             "Reload: './sub/a.dsq' renamed to './sub2/a.dsq': 1 sections", GREY},
            {"folder renamed back", [&] { return rename(p.path("sub2").c_str(), p.path("sub").c_str()); },
             "Reload: './sub2/a.dsq' renamed to './sub/a.dsq': 1 sections", GREY},
            {"script renamed", [&] { return rename(p.path("sub/a.dsq").c_str(), p.path("sub/b.dsq").c_str()); },
             "Reload: './sub/a.dsq' renamed to './sub/b.dsq': 1 sections", GREY},
            {"script deleted", [&] { return unlink(p.path("sub/b.dsq").c_str()); },
             "Reload: './sub/b.dsq' is gone: 1 sections removed", BLACK},
        };
        for (const auto& s : steps) {
            SCOPED_TRACE(s.what);
            ASSERT_EQ(s.change(), 0);
            ASSERT_TRUE(p.wait_for_error(s.line));
            // A second copy would show at once (the line comes after the
            // timeline was rebuilt); a few frames to be sure.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const Image img = grab_until(w, [&](const Image& i) { return grey_is(i, s.after); });
            EXPECT_TRUE(grey_is(img, s.after)) << img.at(160, 120).r;
            keep(img, std::string("rename-") + s.what + ".tga");
        }
        harness::send_key(w, "Escape");
    };
    RunResult r = p.run(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("not applied"), std::string::npos) << r.err;
    for (const char* line : {"renamed to './sub2/a.dsq'", "renamed to './sub/a.dsq'", "renamed to './sub/b.dsq'",
                             "'./sub/b.dsq' is gone"}) {
        const size_t first = r.err.find(line);
        EXPECT_NE(first, std::string::npos) << line << "\n" << r.err;
        EXPECT_EQ(r.err.find(line, first + 1), std::string::npos) << "once: " << line << "\n" << r.err;
    }
}

// Paused (debug mode's space key): a save shows at once, and the demo stays
// paused at the time it was paused at.
TEST(Watch, APausedDemoShowsTheSaveAndStaysPaused) {
    Production p;
    production(p);
    p.write("debug.dsq", "debug 1\n");
    RunOptions o;
    o.while_running = [&](pid_t) {
        const std::string w = harness::wait_for_window(p.window_name());
        ASSERT_FALSE(w.empty());
        ASSERT_TRUE(p.wait_for_error("Watch: "));
        ASSERT_TRUE(is(grab_until(w, [](const Image& i) { return is(i, LEFT_X, ROW, RED); }), LEFT_X, ROW, RED));
        harness::send_key(w, "space");
        harness::send_key(w, "Return");  // prints the demo time
        p.solid("pic.tga", 32, 32, GREEN);
        const Image img = grab_until(w, [](const Image& i) { return is(i, LEFT_X, ROW, GREEN); });
        EXPECT_TRUE(is(img, LEFT_X, ROW, GREEN));
        harness::send_key(w, "Return");
        harness::send_key(w, "Escape");
    };
    RunResult r = p.run(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The two times printed around the save are the same: still paused.
    std::vector<std::string> times;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        if (line.size() > 7 && line[line.size() - 7] == '.' && line.find(' ') == std::string::npos) times.push_back(line);
    }
    ASSERT_EQ(times.size(), 2u) << r.out;
    EXPECT_EQ(times[0], times[1]);
}
