// Graphics platform, run headless: recorded frames, the letterbox, low quality,
// render-to-texture buffers, pictures from a zip archive, refusals with their
// messages, screenshots. Default window 640 x 480: panoramic viewport 640 x 360
// at rows 60..419, letterbox lines on rows 59 and 420.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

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

void production(Production& p, const std::string& sections, const std::string& config = "", float end = 0.3f) {
    harness::recorded_production(p, sections, end, config);
}

// Every pixel of rows y0..y1 (inclusive, from the top) has exactly this colour.
::testing::AssertionResult rows_are(const Image& img, int y0, int y1, Rgba want) {
    for (int y = y0; y <= y1; ++y)
        for (int x = 0; x < img.width; ++x) {
            const Rgba c = img.at(x, y);
            if (c.r != want.r || c.g != want.g || c.b != want.b) {
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << int(c.r) << ","
                                                     << int(c.g) << "," << int(c.b);
            }
        }
    return ::testing::AssertionSuccess();
}

// Checks the quadrant picture over the rectangle (left, top, width, height) of a frame.
void expect_quadrants(const Image& f, int left, int top, int w, int h) {
    EXPECT_TRUE(near(f, left + w / 4, top + h / 4, RED));
    EXPECT_TRUE(near(f, left + 3 * w / 4, top + h / 4, GREEN));
    EXPECT_TRUE(near(f, left + w / 4, top + 3 * h / 4, BLUE));
    EXPECT_TRUE(near(f, left + 3 * w / 4, top + 3 * h / 4, WHITE));
}

const char* const BACKGROUND = "[background]\nstart 0\nend 10\nlayer 1\nstring pic.tga\n";

long file_size_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

}  // namespace

TEST(Gfx, RecordedFrameIsTheWindowWithBlackLetterbox) {
    Production p;
    p.solid("pic.tga", 8, 8, WHITE);
    production(p, BACKGROUND);
    RunResult r = run_ok(p);
    ASSERT_EQ(r.frames.size(), 4u);  // 0, 0.1, 0.2, 0.3
    for (size_t i = 0; i < r.frames.size(); ++i) {
        EXPECT_EQ(r.frames[i], p.path("video/0000000" + std::to_string(i) + ".tga"));
        EXPECT_EQ(file_size_of(r.frames[i]), 18 + 640 * 480 * 3);  // raw by default
    }
    Image f = r.frame(3);
    ASSERT_EQ(f.width, 640);
    ASSERT_EQ(f.height, 480);
    EXPECT_TRUE(rows_are(f, 0, 59, BLACK));
    EXPECT_TRUE(rows_are(f, 60, 419, WHITE));
    EXPECT_TRUE(rows_are(f, 420, 479, BLACK));
}

TEST(Gfx, CompressedRecordingHoldsTheSamePicture) {
    Production p;
    p.picture("pic.tga", 64, 64, [](int x, int y) { return quadrant(x, y, 64, 64); });
    production(p, BACKGROUND, "compress_tga 1\n");
    RunResult r = run_ok(p);
    Image f = r.frame(r.frames.size() - 1);
    ASSERT_EQ(f.width, 640);
    expect_quadrants(f, 0, 60, 640, 360);
    EXPECT_TRUE(rows_are(f, 0, 59, BLACK));
    // Mostly flat colour: far smaller than the raw frame.
    EXPECT_LT(file_size_of(r.frames.back()), 18 + 640 * 480 * 3 / 4);
}

TEST(Gfx, LetterboxLinesAreWhiteInDebugMode) {
    Production p;
    p.solid("pic.tga", 8, 8, BLUE);
    production(p, BACKGROUND, "debug 1\n");
    harness::RunOptions o;
    // Debug mode pauses at the end: wait for a few frames, then leave.
    o.while_running = harness::stop_after_frames(p, 4);
    RunResult r = p.run(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_GE(r.frames.size(), 4u);
    Image f = r.frame(3);
    EXPECT_TRUE(rows_are(f, 0, 58, BLACK));
    EXPECT_TRUE(rows_are(f, 59, 59, WHITE));
    EXPECT_TRUE(near(f, 320, 240, BLUE));
    EXPECT_TRUE(rows_are(f, 420, 420, WHITE));
    EXPECT_TRUE(rows_are(f, 421, 479, BLACK));
}

TEST(Gfx, LowQualityUpscalesIntoTheWholeWindow) {
    // 1280 x 720 exceeds the 1024 x 512 buffers: drawn at 1024 x 512, scaled
    // to 1280 x 720 (lowQualityHeight 720, so the whole window).
    Production p;
    p.picture("pic.tga", 64, 64, [](int x, int y) { return quadrant(x, y, 64, 64); });
    production(p, BACKGROUND, "gl_width 1280\ngl_height 720\n");
    RunResult r = run_ok(p);
    Image f = r.frame(r.frames.size() - 1);
    ASSERT_EQ(f.width, 1280);
    ASSERT_EQ(f.height, 720);
    expect_quadrants(f, 0, 0, 1280, 720);
    for (auto xy : {std::pair<int, int>{2, 2}, {1277, 2}, {2, 717}, {1277, 717}}) {
        const Rgba c = f.at(xy.first, xy.second);
        EXPECT_GT(c.r + c.g + c.b, 200) << xy.first << "," << xy.second;
    }
}

TEST(Gfx, PanoramicPictureTallerThanTheBuffersIsScaledUpCentred) {
    // 1000 x 500: the 16:9 picture is 563 rows high, more than the 512-row
    // buffers: drawn at buffer size and scaled to 1000 x 563, centred (31 rows
    // cut off at top and bottom).
    Production p;
    p.picture("pic.tga", 64, 64, [](int x, int y) { return quadrant(x, y, 64, 64); });
    production(p, BACKGROUND, "gl_width 1000\ngl_height 500\n");
    RunResult r = run_ok(p);
    Image f = r.frame(r.frames.size() - 1);
    ASSERT_EQ(f.width, 1000);
    ASSERT_EQ(f.height, 500);
    expect_quadrants(f, 0, -31, 1000, 563);
    EXPECT_TRUE(near(f, 250, 1, RED));
    EXPECT_TRUE(near(f, 750, 498, WHITE));
}

TEST(Gfx, SaveBufferThenRenderBufferShowsTheSavedPicture) {
    // The background is copied into buffer 3 and the colour buffer cleared; the
    // picture on screen can only come from renderBuffer.
    Production p;
    p.picture("pic.tga", 64, 64, [](int x, int y) { return quadrant(x, y, 64, 64); });
    production(p, std::string(BACKGROUND) +
                      "[saveBuffer]\nstart 0\nend 10\nlayer 2\nparam 3 1 1\n"
                      "[renderBuffer]\nstart 0\nend 10\nlayer 3\nparam 3 0 0 1\n");
    RunResult r = run_ok(p);
    Image f = r.frame(r.frames.size() - 1);
    expect_quadrants(f, 0, 60, 640, 360);
    EXPECT_TRUE(rows_are(f, 0, 59, BLACK));
    EXPECT_TRUE(rows_are(f, 420, 479, BLACK));
}

TEST(Gfx, SaveBufferClearWithoutRenderLeavesBlack) {
    Production p;
    p.solid("pic.tga", 8, 8, WHITE);
    production(p, std::string(BACKGROUND) + "[saveBuffer]\nstart 0\nend 10\nlayer 2\nparam 0 1 1\n");
    RunResult r = run_ok(p);
    EXPECT_TRUE(rows_are(r.frame(r.frames.size() - 1), 0, 479, BLACK));
}

TEST(Gfx, BufferSectionsRefuseBadCountsAndNumbers) {
    struct Case {
        const char* section;
        std::string message;
    };
    const std::string save = harness::in_section("saveBuffer", 2, 0, 1, 5);
    const std::string render = harness::in_section("renderBuffer", 4, 0, 1, 5);
    const Case cases[] = {
        {"[saveBuffer]\nstart 0\nend 1\nlayer 2\nparam 10\n",
         "Error: saveBuffer (2, 0.000000 -> 1.000000): saveBuffer: Invalid texture buffer number: 10\n" + save},
        {"[saveBuffer]\nstart 0\nend 1\nlayer 2\nparam 0 0 0 0\n",
         "Error: saveBuffer (2, 0.000000 -> 1.000000): saveBuffer: 3 params required.\n" + save},
        {"[renderBuffer]\nstart 0\nend 1\nlayer 4\nparam -2\n",
         "Error: renderBuffer (4, 0.000000 -> 1.000000): renderBuffer: Invalid texture buffer number: -2\n" + render},
        {"[renderBuffer]\nstart 0\nend 1\nlayer 4\nparam 0 0 0 0 0\n",
         "Error: renderBuffer (4, 0.000000 -> 1.000000): renderBuffer: 4 params required.\n" + render},
    };
    for (const Case& c : cases) {
        Production p;
        production(p, c.section);
        RunResult r = p.run();
        EXPECT_EQ(r.exit_code, 1) << c.section;
        EXPECT_EQ(r.err, c.message);
    }
}

TEST(Gfx, RenderBufferWithThreeParamsDrawsInTheCurrentMatrices) {
    // Without a camera the matrices are identity: the quad spans x 0..aspectRatio,
    // y 0..1 of clip space, the upper right part of the viewport.
    Production p;
    p.picture("pic.tga", 64, 64, [](int x, int y) { return quadrant(x, y, 64, 64); });
    production(p, std::string(BACKGROUND) +
                      "[saveBuffer]\nstart 0\nend 10\nlayer 2\nparam 0 1 1\n"
                      "[renderBuffer]\nstart 0\nend 10\nlayer 3\nparam 0 0 0\n");
    RunResult r = run_ok(p);
    Image f = r.frame(r.frames.size() - 1);
    // The quad is 1.78 half-widths wide: columns 320..889 of which 320..639
    // are seen (the left 56 % of the picture), rows 60..239.
    const int left = 320, top = 60, w = 569, h = 180;
    EXPECT_TRUE(near(f, left + w / 4, top + h / 4, RED));
    EXPECT_TRUE(near(f, left + w / 4, top + 3 * h / 4, BLUE));
    EXPECT_TRUE(near(f, 635, top + h / 4, GREEN));  // 0.55 of the picture
    EXPECT_TRUE(near(f, 160, 300, BLACK, 0));
    EXPECT_TRUE(near(f, 160, 120, BLACK, 0));
    EXPECT_TRUE(near(f, 480, 300, BLACK, 0));
}

TEST(Gfx, PicturesLoadFromAZipArchiveStandingInForTheDataFolder) {
    Production p;
    p.picture("data/pics/pic.tga", 64, 64, [](int x, int y) { return quadrant(x, y, 64, 64); });
    production(p, "[background]\nstart 0\nend 10\nlayer 1\nstring data/pics/pic.tga\n");
    p.zip_folder("data", "data.zip");
    struct stat st;
    ASSERT_NE(stat(p.path("data").c_str(), &st), 0) << "the folder must be gone";
    RunResult r = run_ok(p);
    expect_quadrants(r.frame(r.frames.size() - 1), 0, 60, 640, 360);
}

TEST(Gfx, BadPicturesEndTheRunWithTheirMessage) {
    struct Case {
        const char* file;   // copied into the production as data/pic.<ext>, or null for none
        const char* name;
        const char* message;  // the whole of standard error but the section's line
    };
    const std::string testdata = std::string(VANTOR_SOURCE_DIR) + "/tests/unit/gfx/data/";
    const Case cases[] = {
        {"irrlichtlogo.BMP", "data/pic.bmp",
         "Error: Unsupported paletted texture 'data/pic.bmp'\n  convert it to 24- or 32-bit\n"},
        {nullptr, "data/missing.tga", "Error: Error loading 'data/missing.tga': Couldn't open data/missing.tga\n"},
        {"SOURCES.md", "data/pic.txt", "Error: Error loading 'data/pic.txt': Unsupported image format\n"},
    };
    // The section that named the picture, and where: main.dsq's fifth line.
    const std::string where = harness::in_section("background", 1, 0, 10, 5);
    for (const Case& c : cases) {
        Production p;
        if (c.file) harness::shell("mkdir -p '" + p.path("data") + "' && cp '" + testdata + c.file + "' '" + p.path(c.name) + "'");
        production(p, std::string("[background]\nstart 0\nend 10\nlayer 1\nstring ") + c.name + "\n");
        RunResult r = p.run();
        EXPECT_EQ(r.exit_code, 1) << c.name;
        EXPECT_EQ(r.err, c.message + where);
    }
}

TEST(Gfx, RecordingWithoutAVideoFolderStillGetsEveryFrame) {
    // The engine prepares the folder; the frames are numbered from 0.
    Production p;
    p.solid("pic.tga", 8, 8, WHITE);
    p.loading_section();
    p.font();
    p.write("main.dsq", std::string("demo_end 0.3\nrecord 1\nrecord_fps 10\nsound 0\n") + BACKGROUND);
    RunResult r = p.run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.frames.size(), 4u);
    EXPECT_EQ(r.frames[0], p.path("video/00000000.tga"));
}

TEST(Gfx, RecordedFramesAreNumberedWithoutGapsAcrossAPause) {
    // Debug mode pauses at the end; frames drawn while paused are not
    // recorded, and the frames after the pause follow on from the last one.
    Production p;
    p.solid("pic.tga", 8, 8, WHITE);
    p.loading_section();
    p.font();
    p.write("main.dsq", std::string("demo_end 0.5\nrecord 1\nrecord_fps 10\nsound 0\ndebug 1\n") + BACKGROUND);
    const auto paused_times = [](const std::string& out) {
        size_t n = 0;
        for (size_t at = out.find("Vantor: paused at"); at != std::string::npos; at = out.find("Vantor: paused at", at + 1))
            n++;
        return n;
    };
    harness::RunOptions o;
    o.while_running = [&](pid_t pid) {
        const std::string w = harness::wait_for_window(p.window_name());
        ASSERT_FALSE(w.empty());
        ASSERT_TRUE(p.wait_for_output("Vantor: paused at", 60));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // frames drawn, none recorded
        harness::send_key(w, "space");
        ASSERT_TRUE(p.wait_for_output("Vantor: playing from", 60));
        ASSERT_TRUE(p.wait_for_output_where([&](const std::string& out) { return paused_times(out) >= 2; }));
        harness::escape_until_gone(p, pid);
    };
    RunResult r = p.run(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_GE(r.frames.size(), 7u);  // 0 to 0.5 s, then at least one after the pause
    for (size_t i = 0; i < r.frames.size(); i++) {
        char name[32];
        snprintf(name, sizeof name, "video/%08zu.tga", i);
        EXPECT_EQ(r.frames[i], p.path(name));
    }
}

TEST(Gfx, ScreenshotTakesTheNextFreeName) {
    Production p;
    p.solid("pic.tga", 8, 8, GREEN);
    p.loading_section();
    p.font();
    p.write("screen00.tga", "taken");
    p.write("screen02.tga", "taken");
    p.write("video/.keep", "");
    p.write("main.dsq", std::string("demo_end 30\nrecord 1\nsound 0\n") + BACKGROUND);
    harness::RunOptions o;
    o.while_running = [&p](pid_t pid) {
        const std::string w = harness::wait_for_window(p.window_name());
        // Keys pressed while loading are not for the demo: wait for frames.
        for (int i = 0; i < 300 && file_size_of(p.path("video/00000003.tga")) <= 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        harness::send_key(w, "s");
        for (int i = 0; i < 100 && file_size_of(p.path("screen01.tga")) != 18 + 640 * 480 * 3; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        harness::escape_until_gone(p, pid);
    };
    RunResult r = p.run(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    Image shot;
    std::string error;
    ASSERT_TRUE(harness::tga_read(p.path("screen01.tga"), shot, &error)) << error;
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    EXPECT_TRUE(near(shot, 320, 240, GREEN));
    EXPECT_TRUE(rows_are(shot, 0, 59, BLACK));
    EXPECT_EQ(file_size_of(p.path("screen02.tga")), 5);  // untouched
}

TEST(Gfx, DriverInfoOutsideDebugModePrintsOnlyTheHeading) {
    Production p;
    production(p, "", "gl_info 1\n", 0.1f);
    RunResult r = p.run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "standard extensions:\n");
}

TEST(Gfx, MissingRequiredExtensionEndsStartUp) {
    // Mesa's own switch hides an extension from the driver's list.
    Production p;
    production(p, "", "", 0.1f);
    harness::RunOptions o;
    o.env = {"MESA_EXTENSION_OVERRIDE=-GL_ARB_texture_cube_map"};
    RunResult r = p.run(o);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "Error: Required extension not available. OpenGL 1.5 required\n");
    EXPECT_TRUE(r.frames.empty());
}

TEST(Gfx, WithoutGlslTheMessageBoxWaitsAndTheDemoRunsOn) {
    Production p;
    p.solid("pic.tga", 8, 8, RED);
    production(p, BACKGROUND, "debug 1\n");
    harness::RunOptions o;
    o.env = {"MESA_EXTENSION_OVERRIDE=-GL_ARB_fragment_shader"};
    bool box_seen = false;
    o.while_running = [&p, &box_seen](pid_t pid) {
        const std::string box = harness::wait_for_titled_window("GLSL shader support not available", 90);
        box_seen = !box.empty();
        // Start-up waits for the box: nothing is recorded while it is open.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (file_size_of(p.path("video/00000000.tga")) > 0) box_seen = false;
        harness::send_key(box, "Return");
        harness::stop_after_frames(p, 4)(pid);
    };
    RunResult r = p.run(o);
    EXPECT_TRUE(box_seen);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("message 'Vertex/Pixel shader support not available, running demo with disabled shaders.'"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("Trace: GL_ARB_vertex/program: no\n"), std::string::npos);
    ASSERT_GE(r.frames.size(), 4u);
    EXPECT_TRUE(near(r.frame(3), 320, 240, RED));
}

// A gradient picture comes back exactly with texture_compression 0; the
// driver's compression (DXT1 on Mesa) shifts its colours.
TEST(Gfx, UncompressedTexturesKeepEveryColour) {
    auto colour = [](int x, int y) { return Rgba{uint8_t(200 + (x & 7)), uint8_t(100 + y * 2), 50, 255}; };
    for (int compression : {0, 1}) {
        Production p;
        p.picture("pic.tga", 64, 64, colour);
        production(p, BACKGROUND, "texture_compression " + std::to_string(compression) + "\n", 0.1f);
        RunResult r = run_ok(p);
        Image f = r.frame(r.frames.size() - 1);
        int exact = 0, total = 0;
        // Sample the middle of each picture texel (10 x 5.625 screen pixels each).
        for (int ty = 0; ty < 64; ty += 3)
            for (int tx = 0; tx < 64; tx += 3) {
                const Rgba c = f.at(tx * 10 + 5, 60 + static_cast<int>((ty + 0.5) * 360 / 64));
                const Rgba want = colour(tx, ty);
                exact += c.r == want.r && c.g == want.g && c.b == want.b;
                total++;
            }
        if (compression == 0)
            EXPECT_EQ(exact, total);
        else
            EXPECT_LT(exact, total) << "the driver stored the picture as it is: no compression offered?";
    }
}
