// The object section types, run headless: small flat scenes written as 3DS
// files, seen by a camera at (0, 0, 12) looking at the origin with a 45
// degree field of view (panoramic 640 x 480: one unit at depth 0 is 36.2
// pixels, the origin at pixel (320, 240)). Frames are recorded at 4 per
// second; frame i + 1 shows demo time i / 4.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "harness/debug_run.h"
#include "harness/frames.h"
#include "harness/harness.h"
#include "harness/recorded.h"

using harness::Image;
using harness::Production;
using harness::Rgba;
using harness::RunResult;
using harness::is_blue;
using harness::is_red;
using harness::run_ok;
using harness::bytes_float;
using harness::bytes_le16;
using harness::bytes_le32;
using harness::chunk_3ds;
using harness::PixelBox;
using harness::pixel_box;
using harness::saved_frame;

namespace {

constexpr float UNIT = 36.2f;  // pixels per unit at depth 0

struct Obj {
    std::vector<float> xyz;       // engine axes
    std::vector<unsigned> tris;   // counter-clockwise seen from +z
    std::vector<float> uv;        // per vertex, or none
};

std::string scene_3ds(const std::vector<Obj>& objects) {
    std::string body;
    int n = 0;
    for (const Obj& o : objects) {
        std::string v = bytes_le16(static_cast<unsigned>(o.xyz.size() / 3));
        for (size_t i = 0; i + 2 < o.xyz.size(); i += 3) v += bytes_float(o.xyz[i]) + bytes_float(-o.xyz[i + 2]) + bytes_float(o.xyz[i + 1]);
        std::string mesh = chunk_3ds(0x4110, v);
        if (!o.tris.empty()) {
            std::string f = bytes_le16(static_cast<unsigned>(o.tris.size() / 3));
            for (size_t i = 0; i < o.tris.size(); ++i) {
                f += bytes_le16(o.tris[i]);
                if (i % 3 == 2) f += bytes_le16(0);
            }
            mesh += chunk_3ds(0x4120, f);
        }
        if (!o.uv.empty()) {
            std::string uv = bytes_le16(static_cast<unsigned>(o.uv.size() / 2));
            for (float x : o.uv) uv += bytes_float(x);
            mesh += chunk_3ds(0x4140, uv);
        }
        body += chunk_3ds(0x4000, "Obj" + std::to_string(n++) + '\0' + chunk_3ds(0x4100, mesh));
    }
    return chunk_3ds(0x4D4D, chunk_3ds(0x3D3D, body));
}

// A square of side 2 * half centred on (x, y, 0).
Obj square(float x, float y, float half) {
    return {{x - half, y - half, 0, x + half, y - half, 0, x + half, y + half, 0, x - half, y + half, 0},
            {0, 1, 2, 0, 2, 3},
            {0, 0, 1, 0, 1, 1, 0, 1}};
}

const char* RED_LAYERS = "{\nmode color\ncolor 1 0 0 1\n}\n";

// Camera on layer 1, then `sections`; records 4 frames a second up to `end`.
void production(Production& p, const std::string& sections, float end, const std::string& config = "",
                int fps = 4) {
    p.loading_section();
    p.font();
    p.write("cam.spl", "0 0 12 0 0 0 0 0 0 45 0.1 500\n");
    p.write("red.lay", RED_LAYERS);
    p.write("main.dsq", "demo_end " + std::to_string(end) +
                            "\nrecord 1\nrecord_fps " + std::to_string(fps) + "\nsound 0\n" + config +
                            "[camera]\nstart 0\nend 100\nlayer 1\nparam 0\nspline cam.spl\n" +
                            sections);
}




// The red blobs of a frame (4-connected), as boxes, top to bottom, left to right.
std::vector<PixelBox> red_blobs(const Image& f) {
    std::vector<int> seen(static_cast<size_t>(f.width) * f.height, 0);
    std::vector<PixelBox> blobs;
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            if (seen[y * f.width + x] || !is_red(f.at(x, y))) continue;
            PixelBox b;
            std::vector<std::pair<int, int>> stack{{x, y}};
            seen[y * f.width + x] = 1;
            while (!stack.empty()) {
                auto [px, py] = stack.back();
                stack.pop_back();
                b.x0 = std::min(b.x0, px);
                b.x1 = std::max(b.x1, px);
                b.y0 = std::min(b.y0, py);
                b.y1 = std::max(b.y1, py);
                ++b.count;
                const int nx[4] = {px - 1, px + 1, px, px}, ny[4] = {py, py, py - 1, py + 1};
                for (int k = 0; k < 4; ++k) {
                    if (nx[k] < 0 || ny[k] < 0 || nx[k] >= f.width || ny[k] >= f.height) continue;
                    int& s = seen[ny[k] * f.width + nx[k]];
                    if (s || !is_red(f.at(nx[k], ny[k]))) continue;
                    s = 1;
                    stack.push_back({nx[k], ny[k]});
                }
            }
            blobs.push_back(b);
        }
    }
    return blobs;
}

}  // namespace

// Mode 2 (smooth) over a section of 2 s: at 0.5 s (a quarter of its life)
// b = 0.15625, at 1 s (half) b = 0.5; mode 0 shows the end object at once.
// The square moves from x = -4 to x = +4.
TEST(ObjectMorph, SmoothModeAndEndObjectMode) {
    Production p;
    p.write("start.3ds", scene_3ds({square(-4, 0, 0.5f)}));
    p.write("end.3ds", scene_3ds({square(4, 0, 0.5f)}));
    p.write("up.spl", "1 1 1 0 0 0 0 2.5 0\n");
    p.write("down.spl", "1 1 1 0 0 0 0 -2.5 0\n");
    const std::string common = "string start.3ds\nstring end.3ds\nstring red.lay\nstring \n";
    production(p,
               "[objectMorph]\nstart 0\nend 2\nlayer 3\nparam 0 2\n" + common + "spline up.spl\n" +
                   "[objectMorph]\nstart 0\nend 2\nlayer 4\nparam 0 0\n" + common + "spline down.spl\n",
               1.3f);
    RunResult r = run_ok(p);
    ASSERT_GE(r.frames.size(), 6u);
    const struct {
        size_t frame;
        float b;
    } cases[] = {{1, 0.0f}, {3, 0.15625f}, {5, 0.5f}};
    for (const auto& c : cases) {
        const Image f = saved_frame(r, c.frame);
        const PixelBox up = pixel_box(f, 0, 0, 640, 240, is_red);
        EXPECT_NEAR(up.cx(), 320 + UNIT * (-4 + 8 * c.b), 2.0f) << "frame " << c.frame;
        EXPECT_NEAR(up.cy(), 240 - UNIT * 2.5f, 2.0f) << "frame " << c.frame;
        EXPECT_NEAR(up.width(), UNIT, 3) << "frame " << c.frame;
        const PixelBox down = pixel_box(f, 0, 240, 640, 480, is_red);
        EXPECT_NEAR(down.cx(), 320 + UNIT * 4, 2.0f) << "frame " << c.frame;
    }
}

// With a positioning scene of 3 objects of 4 vertices, 12 copies, each
// stretched by its vertex number n (1 to 4 in every object); with "default"
// one copy placed by its formula alone.
TEST(ObjectShader, OneCopyPerPositioningVertex) {
    Production p;
    p.write("obj/square.3ds", scene_3ds({square(0, 0, 0.5f)}));
    std::vector<Obj> places;
    for (float y : {3.0f, 0.0f, -3.0f}) places.push_back({{-4.5f, y, 0, -1.5f, y, 0, 1.5f, y, 0, 4.5f, y, 0}, {}, {}});
    p.write("places.3ds", scene_3ds(places));
    production(p,
               "[objectShader]\nstart 0\nend 10\nlayer 3\nparam 0\nstring obj/\nstring square.3ds\n"
               "string red.lay\nstring places.3ds\nstring sy=n*\nstring 0.5\nstring ;\n"
               "string tz=0;\nstring \nstring \n"
               "[objectShader]\nstart 0\nend 10\nlayer 4\nparam 0\nstring obj/\nstring square.3ds\n"
               "string red.lay\nstring default\nstring ty=4.4;\nstring sx=3;\nstring sy=0.3;\n"
               "string \nstring \nstring \n",
               0.3f);
    RunResult r = run_ok(p);
    ASSERT_GE(r.frames.size(), 1u);
    const Image f = saved_frame(r, r.frames.size() - 1);
    const std::vector<PixelBox> blobs = red_blobs(f);
    ASSERT_EQ(blobs.size(), 13u);
    int copies = 0;
    for (const PixelBox& b : blobs) {
        if (b.width() > 2 * UNIT) {  // the "default" copy: 3 units wide, 0.3 high, at y 4.4
            EXPECT_NEAR(b.width(), 3 * UNIT, 3);
            EXPECT_NEAR(b.cy(), 240 - 4.4f * UNIT, 2);
            continue;
        }
        ++copies;
        // Column k (0..3) holds vertex n = k + 1: height n * 0.5 units.
        const int k = static_cast<int>(std::lround((b.cx() - 320) / UNIT / 3 + 1.5f));
        ASSERT_GE(k, 0);
        ASSERT_LE(k, 3);
        EXPECT_NEAR(b.cx(), 320 + UNIT * (-4.5f + 3 * k), 2);
        EXPECT_NEAR(b.width(), UNIT, 3);
        EXPECT_NEAR(b.height(), (k + 1) * 0.5f * UNIT, 3) << "n = " << k + 1;
    }
    EXPECT_EQ(copies, 12);
}

// Top: a square of half-width 1 pulsing along x, half-width 1 + 0.5 sin(pi t).
// Bottom: the same square growing by a quarter of its rest width every frame,
// inside an efxRepeat of period 1 s: every restart begins again from the
// rest shape.
TEST(ObjectShader2, PulsesAndRestartsFromTheRestShape) {
    Production p;
    p.write("obj/square.3ds", scene_3ds({square(0, 0, 1)}));
    production(p,
               "[objectShader2]\nstart 0\nend 10\nlayer 3\nparam 0\nstring obj/\nstring square.3ds\n"
               "string red.lay\nstring x=x0*(1+0.5*\nstring sin(t*M_PI)\nstring );\n"
               "string ty=2.5;\nstring \nstring \n"
               "[efxRepeat]\nstart 0\nend 10\nlayer 4\nparam 1 1 0 0\nstring objectShader2\nstring obj/\n"
               "string square.3ds\nstring red.lay\nstring x=x+0.25*x0;\nstring \nstring \n"
               "string ty=-2.5;\nstring \nstring \n",
               2.0f);
    RunResult r = run_ok(p);
    ASSERT_GE(r.frames.size(), 8u);
    for (size_t i = 0; i < 7; ++i) {
        const Image f = saved_frame(r, i + 1);
        const float t = i / 4.0f;
        const PixelBox up = pixel_box(f, 0, 0, 640, 240, is_red);
        EXPECT_NEAR(up.width(), 2 * UNIT * (1 + 0.5f * std::sin(t * static_cast<float>(M_PI))), 3) << "t " << t;
        EXPECT_NEAR(up.height(), 2 * UNIT, 3) << "t " << t;
        // Evaluations in the current run, counting this frame's (the first
        // two frames both show time 0). The run stops at 1 s and starts
        // again at 1.25 s from the rest shape.
        const PixelBox down = pixel_box(f, 0, 240, 640, 480, is_red);
        if (i == 4) {
            EXPECT_EQ(down.count, 0);
            continue;
        }
        const int k = i < 4 ? static_cast<int>(i) + 2 : static_cast<int>(i) - 4;
        EXPECT_NEAR(down.width(), 2 * UNIT * (1 + 0.25f * k), 3) << "t " << t;
        EXPECT_NEAR(down.cx(), 320, 2) << "t " << t;
    }
}

// A 64 x 32 picture, red on the left half and blue on the right, painted over
// 1 s at a tenth of its size: at the start an empty quad and the brush column
// (red, column 0) at the left edge; half way the red half with the brush on
// the front in the first blue column. The brush
// quads' half side of 40 is scaled twice by the placement (the billboard's
// axes come from the scaled matrix): 0.4 units.
//
// A hook sees the local time of the frame before (the timeline writes
// run_time after exec), so at 8 frames a second frame k shows (k - 1) / 8 s;
// played through, a section never shows its last frame's time, so three
// quarters (frame 7) is the last stage to check.
TEST(Paintex, PaintsFromLeftToRight) {
    Production p;
    p.picture("pic.tga", 64, 32, [](int x, int) { return x < 32 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255}; });
    p.solid("brush.tga", 8, 8, Rgba{255, 255, 255, 255});
    p.write("small.spl", "0.1 0.1 0.1 0 0 0 0 0 0\n0.1 0.1 0.1 0 0 0 0 0 0\n");
    production(p, "[paintex]\nstart 0\nend 1\nlayer 3\nparam 40\nstring pic.tga\nstring brush.tga\nspline small.spl\n",
               0.9999f, "", 8);
    RunResult r = run_ok(p);
    ASSERT_GE(r.frames.size(), 8u);
    const float left = 320 - 3.2f * UNIT;
    {
        const Image f = saved_frame(r, 1);
        const PixelBox red = pixel_box(f, 0, 0, 640, 480, is_red);
        const PixelBox blue = pixel_box(f, 0, 0, 640, 480, is_blue);
        EXPECT_EQ(blue.count, 0);
        // Only the brush column: a strip 0.8 units wide around the left edge.
        EXPECT_NEAR(red.cx(), left, 2);
        EXPECT_NEAR(red.width(), 0.8f * UNIT, 3);
        // Rows 16 down to -15 (a tenth: 1.6 to -1.5) and the quads' half side.
        EXPECT_NEAR(red.height(), (3.1f + 0.8f) * UNIT, 3);
    }
    {
        // Half painted: the red half; the brush on the paint front takes
        // column 32, the first blue one.
        const Image f = saved_frame(r, 5);
        const PixelBox red = pixel_box(f, 0, 0, 640, 480, is_red);
        const PixelBox blue = pixel_box(f, 0, 0, 640, 480, is_blue);
        EXPECT_NEAR(red.x0, left, 2);
        EXPECT_NEAR(red.x1, 320 - 0.4f * UNIT, 3);
        EXPECT_NEAR(blue.cx(), 320, 2);
        EXPECT_NEAR(blue.width(), 0.8f * UNIT, 3);
    }
    // Three quarters: columns 0 to 47, the brush on the blue column 48.
    struct Stage {
        size_t frame;
        float front;  // units right of the centre
    } stages[] = {{7, 1.6f}};
    for (const Stage& st : stages) {
        SCOPED_TRACE(st.frame);
        const Image f = saved_frame(r, st.frame);
        const PixelBox red = pixel_box(f, 0, 0, 640, 480, is_red);
        const PixelBox blue = pixel_box(f, 0, 0, 640, 480, is_blue);
        // The halves meet near the centre: the quad's s starts at 0.01, so
        // the middle of the picture sits a pixel or two left of it.
        EXPECT_NEAR(red.x0, left, 2);
        EXPECT_NEAR(red.x1, 318, 2);
        EXPECT_NEAR(red.height(), 3.2f * UNIT, 3);
        EXPECT_NEAR(blue.x0, 319, 2);
        EXPECT_NEAR(blue.x1, 320 + (st.front + 0.4f) * UNIT, 3);
        EXPECT_NEAR(blue.height(), (3.1f + 0.8f) * UNIT, 3);
        // The painted blue part is solid, not only the brush.
        EXPECT_TRUE(is_blue(f.at(320 + static_cast<int>(st.front * UNIT / 2), 240)));
    }
}

// Missing scenes, layer scripts and pictures, in debug mode: every section
// names what it could not load and the demo plays on; the good square
// (objectShader beside "default") is still drawn.
TEST(Objects, MissingFilesAreNamedAndTheDemoPlaysOn) {
    Production p;
    p.write("obj/square.3ds", scene_3ds({square(0, 0, 1)}));
    p.solid("pic.tga", 8, 8, Rgba{0, 0, 255, 255});
    p.solid("brush.tga", 8, 8, Rgba{255, 255, 255, 255});
    p.write("small.spl", "0.1 0.1 0.1 0 0 0 0 0 0\n");
    const std::string shader_formulas = "string \nstring \nstring \nstring \nstring \nstring \n";
    struct Case {
        std::string type, lines, message;
    } cases[] = {
        {"objectMorph", "param 0 1\nstring none.3ds\nstring obj/square.3ds\nstring red.lay\nstring obj/\n",
         "ObjectMorph: Error loading start object none.3ds"},
        {"objectMorph", "param 0 1\nstring obj/square.3ds\nstring none_end.3ds\nstring red.lay\nstring obj/\n",
         "ObjectMorph: Error loading end object none_end.3ds"},
        {"objectMorph", "param 0 1\nstring obj/square.3ds\nstring obj/square.3ds\nstring morph.lay\nstring obj/\n",
         "Error loading 'morph.lay'"},
        {"objectShader", "param 0\nstring obj/\nstring none.3ds\nstring red.lay\nstring default\n" + shader_formulas,
         "ObjectShader: Error loading object obj/none.3ds for drawing"},
        {"objectShader",
         "param 0\nstring obj/\nstring square.3ds\nstring red.lay\nstring places.3ds\n" + shader_formulas,
         "ObjectShader: Error loading object places.3ds for sources positioning"},
        {"objectShader", "param 0\nstring obj/\nstring square.3ds\nstring shader.lay\nstring default\n" +
                             shader_formulas,
         "Error loading 'shader.lay'"},
        {"objectShader2", "param 0\nstring obj/\nstring none2.3ds\nstring red.lay\n" + shader_formulas,
         "ObjectShader2: Error loading obj/none2.3ds"},
        {"objectShader2", "param 0\nstring obj/\nstring square.3ds\nstring shader2.lay\n" + shader_formulas,
         "Error loading 'shader2.lay'"},
        {"paintex", "param 40\nstring none.tga\nstring brush.tga\nspline small.spl\n", "Error loading 'none.tga'"},
        {"paintex", "param 40\nstring pic.tga\nstring nobrush.tga\nspline small.spl\n",
         "Error loading 'nobrush.tga'"},
    };
    std::string sections;
    int layer = 3;
    for (const Case& c : cases) {
        sections += "[" + c.type + "]\nstart 0\nend 10\nlayer " + std::to_string(layer++) + "\n" + c.lines;
    }
    sections += "[objectShader]\nstart 0\nend 10\nlayer " + std::to_string(layer) +
                "\nparam 0\nstring obj/\nstring square.3ds\nstring red.lay\nstring default\nstring ty=3;\n"
                "string \nstring \nstring \nstring \nstring \n";
    production(p, sections, 1.0f, "debug 1\n");
    RunResult r = harness::run_debug(p, 4, 90);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (const Case& c : cases) EXPECT_NE(r.err.find(c.message), std::string::npos) << c.message << "\n" << r.err;
    ASSERT_GE(r.frames.size(), 3u);
    // The good square shows; the objectShader whose positioning scene is
    // missing draws its one copy at the origin as with "default"; the
    // paintex without its brush paints the picture with untextured brushes
    // (the blue strip over that copy).
    const Image f = saved_frame(r, 3);
    const PixelBox good = pixel_box(f, 0, 0, 640, 185, is_red);
    EXPECT_NEAR(good.cy(), 240 - 3 * UNIT, 2);
    EXPECT_NEAR(good.width(), 2 * UNIT, 3);
    const PixelBox single = pixel_box(f, 0, 185, 640, 480, is_red);
    EXPECT_NEAR(single.cx(), 320, 2);
    EXPECT_NEAR(single.cy(), 240, 2);
    EXPECT_GT(pixel_box(f, 0, 185, 640, 480, is_blue).count, 0);
}
