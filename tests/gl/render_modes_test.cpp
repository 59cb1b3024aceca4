// The render modes, run headless: cubes written as 3DS files and drawn by
// objectMorph sections with layer scripts, seen by a camera at (0, 0, 12)
// looking at the origin with a 45 degree field of view. Panoramic 640 x 480:
// a unit at depth 0 is 36.2 pixels, at the cubes' front faces (depth 1) 39.5:
// the front face of a cube at (x, y) is centred on (320 + 39.5 x, 240 - 39.5 y)
// and 79 pixels wide.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "harness/debug_run.h"
#include "harness/harness.h"

using harness::BLACK;
using harness::Image;
using harness::near;
using harness::Production;
using harness::RED;
using harness::Rgba;
using harness::RunResult;

namespace {

void put16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}
void putf(std::string& s, float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    put32(s, v);
}
std::string chunk(unsigned id, const std::string& payload) {
    std::string s;
    put16(s, id);
    put32(s, static_cast<uint32_t>(6 + payload.size()));
    return s + payload;
}

struct CubeMaterial {
    std::string name;
    uint8_t rgb[3];
    unsigned transparency;        // percent
    std::vector<unsigned> faces;  // triangle indices: 0, 1 front (+z); 2, 3 back; then +x, -x, +y, -y
};

// A cube of side 2 centred on the origin, counter-clockwise triangles seen
// from outside, texture coordinates per vertex. Vertex i is at
// (+-1, +-1, +-1) with bit 0 for x, bit 1 for y, bit 2 for z; the top
// vertices' x is multiplied by `top_width`.
std::string cube_3ds(const std::vector<CubeMaterial>& materials, float top_width = 1) {
    static const unsigned tris[12][3] = {{4, 5, 7}, {4, 7, 6}, {0, 2, 3}, {0, 3, 1}, {1, 3, 7}, {1, 7, 5},
                                         {0, 4, 6}, {0, 6, 2}, {2, 6, 7}, {2, 7, 3}, {0, 1, 5}, {0, 5, 4}};
    std::string vertices, faces, uv;
    put16(vertices, 8);
    put16(uv, 8);
    for (int i = 0; i < 8; ++i) {
        const float y = i & 2 ? 1 : -1, z = i & 4 ? 1 : -1;
        const float x = (i & 1 ? 1 : -1) * (i & 2 ? top_width : 1);
        putf(vertices, x);  // the file's axes: (x, -z, y)
        putf(vertices, -z);
        putf(vertices, y);
        putf(uv, i & 1 ? 1.0f : 0.0f);
        putf(uv, i & 2 ? 1.0f : 0.0f);
    }
    put16(faces, 12);
    for (const auto& t : tris) {
        put16(faces, t[0]);
        put16(faces, t[1]);
        put16(faces, t[2]);
        put16(faces, 0);
    }
    std::string mats, face_materials;
    for (const CubeMaterial& m : materials) {
        std::string colour = chunk(0x0011, std::string(reinterpret_cast<const char*>(m.rgb), 3));
        std::string body = chunk(0xA000, m.name + '\0') + chunk(0xA010, colour) + chunk(0xA020, colour);
        if (m.transparency) {
            std::string pct;
            put16(pct, m.transparency);
            body += chunk(0xA050, chunk(0x0030, pct));
        }
        mats += chunk(0xAFFF, body);
        std::string list = m.name + '\0';
        put16(list, static_cast<unsigned>(m.faces.size()));
        for (unsigned f : m.faces) put16(list, f);
        face_materials += chunk(0x4130, list);
    }
    const std::string mesh =
        chunk(0x4110, vertices) + chunk(0x4120, faces + face_materials) + chunk(0x4140, uv);
    return chunk(0x4D4D, chunk(0x3D3D, mats + chunk(0x4000, std::string("Cube") + '\0' + chunk(0x4100, mesh))));
}

struct Cube {
    std::string layers;  // the layer script
    float x, y;          // position
    bool turned;         // turned 30 degrees about x and 40 about y, showing three faces
};

// A production recording 0.3 s: camera on layer 1, a light (index 1, white,
// from the upper right front) on layer 2, the cubes on layers 3 and up.
void cubes(Production& p, const std::vector<Cube>& list, const std::vector<CubeMaterial>& materials = {}) {
    p.loading_section();
    p.font();
    p.write("cube.3ds", cube_3ds(materials));
    p.write("cam.spl", "0 0 12 0 0 0 0 0 0 45 0.1 500\n");
    p.write("colours.spl", "0 0 0 1 1 1 0 0 0\n");
    p.write("direction.spl", "0.3 0.5 1\n");
    p.write("turn.spl", "1 1 1 30 40 0 0 0 0\n");
    p.picture("ramp.tga", 64, 64, [](int x, int y) {
        return Rgba{static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4), 128, 255};
    });
    std::string sections =
        "demo_end 0.3\nrecord 1\nrecord_fps 10\nsound 0\n"
        "[camera]\nstart 0\nend 10\nlayer 1\nparam 0\nspline cam.spl\n"
        "[light]\nstart 0\nend 10\nlayer 2\nparam 1\nspline colours.spl\nspline direction.spl\n";
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string n = std::to_string(i);
        p.write("layers" + n + ".lay", list[i].layers);
        p.write("place" + n + ".spl",
                "1 1 1 0 0 0 " + std::to_string(list[i].x) + " " + std::to_string(list[i].y) + " 0\n");
        sections += "[objectMorph]\nstart 0\nend 10\nlayer " + std::to_string(3 + i) +
                    "\nparam 0 1\nstring cube.3ds\nstring cube.3ds\nstring layers" + n + ".lay\nstring \nspline place" +
                    n + ".spl\n" + (list[i].turned ? "spline turn.spl\n" : "");
    }
    p.write("main.dsq", sections);
}

// The last recorded frame (or the middle one); also written to
// $VANTOR_TEST_FRAMES/<test>.tga when that folder is given, to look at.
Image last_frame(const Production& p, bool middle = false) {
    RunResult r = p.run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    if (r.frames.empty()) {
        ADD_FAILURE() << "no frames";
        return Image{};
    }
    Image f = r.frame(middle ? r.frames.size() / 2 : r.frames.size() - 1);
    if (const char* folder = getenv("VANTOR_TEST_FRAMES")) {
        harness::tga_write(std::string(folder) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                               ".tga",
                           f, false);
    }
    return f;
}

// Pixel of a point on the front faces (depth 1).
int px(float x) { return static_cast<int>(320 + 39.5f * x); }
int py(float y) { return static_cast<int>(240 - 39.5f * y); }

// Distinct colours in a box around (x, y).
int colours_around(const Image& f, int x, int y, int half) {
    std::set<uint32_t> seen;
    for (int j = y - half; j <= y + half; ++j) {
        for (int i = x - half; i <= x + half; ++i) {
            const Rgba c = f.at(i, j);
            seen.insert(c.r << 16 | c.g << 8 | c.b);
        }
    }
    return static_cast<int>(seen.size());
}

// Some pixel in the box is within 40 of `want`.
bool any_near(const Image& f, int x0, int y0, int x1, int y1, Rgba want) {
    for (int j = y0; j <= y1; ++j) {
        for (int i = x0; i <= x1; ++i) {
            const Rgba c = f.at(i, j);
            if (std::abs(c.r - want.r) < 40 && std::abs(c.g - want.g) < 40 && std::abs(c.b - want.b) < 40) return true;
        }
    }
    return false;
}

const Rgba GREEN{0, 255, 0, 255};
const Rgba YELLOW{255, 255, 0, 255};

}  // namespace

// Facing the camera: colour, wireframe of width 2, normals, vertexes, and a
// layer without a mode (nothing drawn).
TEST(RenderModes, UntexturedModesFacingTheCamera) {
    Production p;
    cubes(p, {
                 {"{\nmode color\ncolor 1 0 0 1\n}\n", -5, 2.5f, false},
                 {"{\nmode wireframe\nlinewidth 2\ncolor 0 1 0 1\n}\n", 0, 2.5f, false},
                 {"{\nmode normals\ncolor 1 1 0 1\n}\n", 5, 2.5f, false},
                 {"{\r\nmode VERTEXES\r\nlinewidth 5\r\ncolor 0 1 0 1\r\n}\r\n", -5, -2.5f, false},
                 {"{\ncolor 1 1 1 1\ncullface back\n}\n", 0, -2.5f, false},
             });
    const Image f = last_frame(p);
    ASSERT_EQ(f.width, 640);
    // colour: filled red inside the front face, black outside the cube.
    EXPECT_TRUE(near(f, px(-5), py(2.5f), RED));
    EXPECT_TRUE(near(f, px(-5) + 30, py(2.5f) - 30, RED));
    EXPECT_TRUE(near(f, px(-5) - 45, py(2.5f), BLACK, 0));
    EXPECT_TRUE(near(f, px(-5), py(2.5f) - 45, BLACK, 0));
    // wireframe: the front face's left edge (x 280) is a green line two
    // pixels wide (the side face's diagonal runs a few pixels right of it);
    // a point inside the face off every edge and diagonal stays black.
    const int wx = px(0) - 40, wy = py(2.5f) + 10;
    int green = 0;
    for (int i = wx - 5; i <= wx + 1; ++i) green += near(f, i, wy, GREEN, 40) ? 1 : 0;
    EXPECT_EQ(green, 2);
    EXPECT_TRUE(near(f, px(0) + 25, py(2.5f) + 2, BLACK, 0));
    // normals: the right face's normals run 10 units to the right, far past the cube.
    EXPECT_TRUE(any_near(f, px(5) + 90, py(2.5f) - 15, px(5) + 100, py(2.5f) + 15, YELLOW));
    EXPECT_TRUE(near(f, px(5), py(2.5f) - 60, BLACK, 0));
    // vertexes: points of 5 pixels at the front corners, nothing between.
    EXPECT_TRUE(any_near(f, px(-4) - 4, py(-1.5f) - 4, px(-4) + 4, py(-1.5f) + 4, GREEN));
    EXPECT_TRUE(near(f, px(-5), py(-2.5f), BLACK, 0));
    // no mode: nothing drawn.
    EXPECT_TRUE(near(f, px(0), py(-2.5f), BLACK, 0));
}

// Lit by the light section: flat gives one colour per face, shaded blends
// the vertex normals across every face.
TEST(RenderModes, FlatAndShadedLitByALight) {
    Production p;
    cubes(p, {
                 {"{\nmode flat\ncolor 1 1 1 1\n}\n", -3, 0, true},
                 {"{\nmode shaded\ncolor 1 1 1 1\n}\n", 3, 0, true},
             },
          {{"Red", {255, 0, 0}, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}});
    const Image f = last_frame(p);
    ASSERT_EQ(f.width, 640);
    // Flat: the three visible faces and a few edge pixels.
    const int flat = colours_around(f, px(-3), py(0), 20);
    const int shaded = colours_around(f, px(3), py(0), 20);
    EXPECT_LE(flat, 4);
    EXPECT_GE(shaded, 30);
    // Both lit red: red dominates at the centre.
    for (int x : {px(-3), px(3)}) {
        const Rgba c = f.at(x, py(0));
        EXPECT_GT(c.r, 60) << x;
        EXPECT_LT(c.g, 10) << x;
    }
}

// The front face is glass (blue, half transparent): it is drawn after the
// opaque faces and blends with the red back face behind it.
TEST(RenderModes, TransparentFacesBlendOverTheOpaqueOnes) {
    Production p;
    cubes(p, {{"{\nmode flat\ncolor 1 1 1 1\n}\n", 0, 0, false}, {"{\nmode color\ncolor 0 1 0 1\n}\n", 5, 0, false}},
          {{"Red", {255, 0, 0}, 0, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}, {"Glass", {0, 0, 255}, 50, {0, 1}}});
    const Image f = last_frame(p);
    ASSERT_EQ(f.width, 640);
    const Rgba c = f.at(px(0), py(0));
    EXPECT_GT(c.b, 40);   // the glass
    EXPECT_GT(c.r, 10);   // the back face through it
    // Colour mode draws the opaque faces only: through the missing front the
    // inside of the back face shows green too.
    EXPECT_TRUE(near(f, px(5), py(0), GREEN));
}

// Textured modes on the cube's texture coordinates: the environment map, the
// cell ramp and the bump pass all show the layer picture's variety where
// colour mode shows one colour.
TEST(RenderModes, EnvironmentCellAndBumpDifferFromColour) {
    Production p;
    cubes(p, {
                 {"{\nmode color\ncolor 1 1 1 1\n}\n", -5, 2.5f, true},
                 {"{\nmode environment\ncolor 1 1 1 1\ntexture ramp.tga\n}\n", 0, 2.5f, true},
                 {"{\nmode cell\ncolor 1 1 1 1\ntexture ramp.tga\n}\n", 5, 2.5f, true},
                 {"{\nmode bump\ncolor 1 1 1 1\ntexture ramp.tga\n}\n", 0, -2.5f, true},
                 {"{\nmode outline\nlinewidth 2\ncolor 0 1 0 1\n}\n", -5, -2.5f, false},
             });
    const Image f = last_frame(p);
    ASSERT_EQ(f.width, 640);
    EXPECT_LE(colours_around(f, px(-5), py(2.5f), 15), 2);
    EXPECT_GE(colours_around(f, px(0), py(2.5f), 15), 20);
    EXPECT_GE(colours_around(f, px(5), py(2.5f), 15), 5);
    EXPECT_GE(colours_around(f, px(0), py(-2.5f), 15), 10);
    // outline: the silhouette (back faces' outer edges) in green, the front
    // face's inside black.
    EXPECT_TRUE(any_near(f, px(-5) - 44, py(-2.5f) - 5, px(-5) - 34, py(-2.5f) + 5, GREEN));
    EXPECT_TRUE(near(f, px(-5) + 25, py(-2.5f) + 2, BLACK, 0));
}

// Texture mode on a textured scene of the test data (a jeep with its JPEG
// map): the material's picture covers the faces, where colour mode gives one
// colour.
TEST(RenderModes, TextureModeShowsTheMaterialsMap) {
    Production p;
    p.loading_section();
    p.font();
    p.copy_from_source("tests/data/scenes/jeep1.3ds", "jeep/jeep1.3ds");
    p.copy_from_source("tests/data/scenes/jeep1.jpg", "jeep/jeep1.jpg");
    p.write("cam.spl", "18 12 12 0 0 0 0 3 -4 50 0.1 500\n");
    p.write("left.spl", "1 1 1 0 0 0 -9 0 0\n");
    p.write("right.spl", "1 1 1 0 0 0 9 0 0\n");
    p.write("texture.lay", "{\nmode texture\n}\n");
    p.write("color.lay", "{\nmode color\ncolor 1 1 1 1\n}\n");
    std::string sections = "demo_end 0.3\nrecord 1\nrecord_fps 10\nsound 0\n"
                           "[camera]\nstart 0\nend 10\nlayer 1\nparam 0\nspline cam.spl\n";
    for (const char* side : {"left", "right"}) {
        sections += std::string("[objectMorph]\nstart 0\nend 10\nlayer 2\nparam 0 1\nstring jeep/jeep1.3ds\n"
                                "string jeep/jeep1.3ds\nstring ") +
                    (side[0] == 'l' ? "texture" : "color") + ".lay\nstring jeep/\nspline " + side + ".spl\n";
    }
    p.write("main.dsq", sections);
    const Image f = last_frame(p);
    ASSERT_EQ(f.width, 640);
    int textured = 0, plain = 0;
    for (int x = 20; x < 620; x += 8) {
        for (int y = 70; y < 410; y += 8) {
            const Rgba c = f.at(x, y);
            if (c.r + c.g + c.b == 0) continue;
            if (x < 250) textured++;
            if (x >= 400) plain++;
        }
    }
    // The jeeps overlap in the middle: the textured one alone left of x 250,
    // the plain one alone right of x 400.
    EXPECT_GT(textured, 100);
    EXPECT_GT(plain, 100);
    // The textured jeep has many colours, the colour-mode one only white.
    std::set<uint32_t> left, right;
    for (int x = 20; x < 620; x += 2) {
        for (int y = 70; y < 410; y += 2) {
            const Rgba c = f.at(x, y);
            if (c.r + c.g + c.b == 0) continue;
            if (x < 250) left.insert(c.r << 16 | c.g << 8 | c.b);
            if (x >= 400) right.insert(c.r << 16 | c.g << 8 | c.b);
        }
    }
    EXPECT_GT(left.size(), 50u);
    EXPECT_LE(right.size(), 3u);
}

// A debug run with a damaged layer script: every message names the file and
// line (CR LF lines counted twice), the missing script and texture are
// reported, a scene's map is traced, and the run carries on.
TEST(RenderModes, LayerScriptMessagesNameFileAndLine) {
    Production p;
    p.loading_section();
    p.font();
    p.write("cube.3ds", cube_3ds({}));
    p.write("cam.spl", "0 0 12 0 0 0 0 0 0 45 0.1 500\n");
    p.write("place.spl", "1 1 1 0 0 0 0 0 0\n");
    p.write("bad.lay", "mode ignored before the first layer\r\n{\r\nmode flat \r\nblend ONE\r\ncolor 1 1\r\n"
                       "texture missing.tga\r\nwidth 3\r\n}\r\nmode color\r\n");
    p.write("main.dsq",
            "demo_end 0\nsound 0\ndebug 1\n"
            "[camera]\nstart 0\nend 100\nlayer 1\nparam 0\nspline cam.spl\n"
            "[objectMorph]\nstart 0\nend 100\nlayer 2\nparam 0 1\nstring cube.3ds\nstring cube.3ds\nstring bad.lay\n"
            "string \nspline place.spl\n"
            "[objectMorph]\nstart 0\nend 100\nlayer 3\nparam 0 1\nstring jeep/jeep1.3ds\nstring jeep/jeep1.3ds\n"
            "string nowhere.lay\nstring jeep/\nspline place.spl\n");
    p.copy_from_source("tests/data/scenes/jeep1.3ds", "jeep/jeep1.3ds");
    p.copy_from_source("tests/data/scenes/jeep1.jpg", "jeep/jeep1.jpg");
    harness::RunOptions o;
    o.while_running = [&p](pid_t pid) {
        ASSERT_TRUE(p.wait_for_output("main demo loop!", 90));
        harness::escape_until_gone(p, pid);
    };
    RunResult r = p.run(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (const char* message : {
             "Error: Unknown render mode (file 'bad.lay', line 5)\n",
             "Error: Invalid blend (file 'bad.lay', line 7)\n",
             "Error: Invalid color (file 'bad.lay', line 9)\n",
             "Error: Unknown layer variable (file 'bad.lay', line 13)\n",
             "Error: Error loading 'nowhere.lay'\n",
         }) {
        EXPECT_NE(r.err.find(message), std::string::npos) << message << r.err;
    }
    EXPECT_NE(r.err.find("missing.tga"), std::string::npos) << r.err;
    // The scene's map, from the texture folder joined without a separator.
    EXPECT_NE(r.out.find("Trace: model_upload_tex: Uploading texture: jeep/jeep1.jpg\n"), std::string::npos);
    EXPECT_EQ(r.err.find("line 1)"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("line 17)"), std::string::npos) << r.err;
}

// The example production of the guide plays to its end and shows its cubes.
TEST(RenderModes, CubeExampleProductionPlays) {
    Production p;
    for (const char* file : {"cube.dsq", "data/cube.3ds", "data/cube.lay", "data/wire.lay", "data/camera.spl",
                             "data/light.spl", "data/light_dir.spl", "data/turn.spl", "data/wire_place.spl",
                             "data/fonts/font.tga", "data/loading/back.tga", "data/loading/front.tga"}) {
        p.copy_from_source(std::string("docs/examples/cube/") + file, file);
    }
    p.write("zz-record.dsq", "record 1\nrecord_fps 2\n");
    const Image f = last_frame(p, true);
    ASSERT_EQ(f.width, 640);
    int red = 0, green = 0;
    for (int y = 60; y < 420; ++y) {
        for (int x = 0; x < 640; ++x) {
            const Rgba c = f.at(x, y);
            red += c.r > 100 && c.g < 40 && c.b < 60;
            green += c.g > 100 && c.r < 60 && c.b < 60;
        }
    }
    EXPECT_GT(red, 500);
    EXPECT_GT(green, 100);
}

// Faces drawn from arrays (fans, indexed where only vertex positions and
// normals are sent) give exactly the pixels of one immediate-mode polygon per
// face (VANTOR_DRAW_IMMEDIATE=1): every mode on turned cubes with a glass
// front, and quads and larger polygons of an LWO2 scene lit and outlined.
TEST(RenderModes, ArraysDrawThePixelsOfOnePolygonPerFace) {
    Production p;
    const char* modes[] = {"color", "wireframe\nlinewidth 2", "flat", "shaded", "normals", "texture",
                           "environment\ntexture ramp.tga", "cell\ntexture ramp.tga", "outline\nlinewidth 2",
                           "bump\ntexture ramp.tga", "vertexes\nlinewidth 3"};
    std::vector<Cube> list;
    for (int i = 0; i < 11; ++i) {
        list.push_back({std::string("{\nmode ") + modes[i] + "\ncolor 1 0.8 0.6 1\n}\n", -6.0f + 3.0f * (i % 5),
                        3.0f - 3.0f * (i / 5), true});
    }
    cubes(p, list, {{"Red", {255, 40, 0}, 0, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}, {"Glass", {0, 90, 255}, 50, {0, 1}}});
    p.copy_from_source("tests/data/scenes/Subdivision.lwo", "sub.lwo");
    p.write("sub.lay", "{\nmode shaded\ncolor 1 1 1 1\n}\n{\nmode wireframe\ncolor 0 1 0 1\n}\n");
    p.write("sub.spl", "0.6 0.6 0.6 20 30 0 6 -3 0\n");
    std::ifstream cubes_script(p.path("main.dsq"));
    const std::string sections((std::istreambuf_iterator<char>(cubes_script)), std::istreambuf_iterator<char>());
    p.write("main.dsq", sections +
                            "[objectMorph]\nstart 0\nend 10\nlayer 20\nparam 0 1\nstring sub.lwo\nstring sub.lwo\n"
                            "string sub.lay\nstring \nspline sub.spl\n");
    const Image arrays = last_frame(p);
    harness::RunOptions immediate;
    immediate.env.push_back("VANTOR_DRAW_IMMEDIATE=1");
    RunResult r = p.run(immediate);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_FALSE(r.frames.empty());
    const Image reference = r.frame(r.frames.size() - 1);
    ASSERT_EQ(arrays.width, reference.width);
    ASSERT_EQ(arrays.height, reference.height);
    int drawn = 0, different = 0;
    for (size_t i = 0; i < arrays.pixels.size(); ++i) {
        const Rgba a = arrays.pixels[i], b = reference.pixels[i];
        drawn += a.r + a.g + a.b > 0;
        if (!(a == b) && different++ < 5) {
            ADD_FAILURE() << "pixel (" << i % arrays.width << ", " << i / arrays.width << "): " << int(a.r) << " "
                          << int(a.g) << " " << int(a.b) << " against " << int(b.r) << " " << int(b.g) << " " << int(b.b);
        }
    }
    EXPECT_EQ(different, 0);
    EXPECT_GT(drawn, 640 * 480 / 10);  // the cubes and the scene are there
}

// A scene whose vertices move (a cube morphing into a frustum, then still):
// every recorded frame, while it moves and after, has the pixels of one
// immediate-mode polygon per face, in the modes drawn from kept buffers.
TEST(RenderModes, MovingVerticesDrawTheirNewPositions) {
    Production p;
    cubes(p, {{"{\nmode shaded\ncolor 1 0.8 0.6 1\n}\n", -4, 0, true},
              {"{\nmode flat\ncolor 1 0.8 0.6 1\n}\n", 0, 0, true},
              {"{\nmode color\ncolor 1 0.8 0.6 1\n}\n", 4, 0, true}});
    p.write("top.3ds", cube_3ds({}, 0.3f));
    std::ifstream cubes_script(p.path("main.dsq"));
    std::string script((std::istreambuf_iterator<char>(cubes_script)), std::istreambuf_iterator<char>());
    // Morph to the narrow top by 0.3 s, then hold it until 0.6 s.
    const auto replace_all = [&script](const std::string& from, const std::string& to) {
        for (size_t at = script.find(from); at != std::string::npos; at = script.find(from, at + to.size())) {
            script.replace(at, from.size(), to);
        }
    };
    replace_all("string cube.3ds\nstring cube.3ds", "string cube.3ds\nstring top.3ds");
    replace_all("[objectMorph]\nstart 0\nend 10", "[objectMorph]\nstart 0\nend 0.3");
    replace_all("demo_end 0.3", "demo_end 0.6");
    // After the morph the end object stays: a second section from 0.3 s on.
    std::string after;
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i);
        after += "[objectMorph]\nstart 0.3\nend 10\nlayer " + std::to_string(10 + i) +
                 "\nparam 0 1\nstring top.3ds\nstring top.3ds\nstring layers" + n + ".lay\nstring \nspline place" + n +
                 ".spl\nspline turn.spl\n";
    }
    p.write("main.dsq", script + after);
    RunResult arrays = p.run();
    ASSERT_EQ(arrays.exit_code, 0) << arrays.err;
    std::vector<Image> drawn_from_arrays;  // read before the second run writes its frames over them
    for (size_t k = 0; k < arrays.frames.size(); ++k) drawn_from_arrays.push_back(arrays.frame(k));
    harness::RunOptions immediate;
    immediate.env.push_back("VANTOR_DRAW_IMMEDIATE=1");
    RunResult reference = p.run(immediate);
    ASSERT_EQ(reference.exit_code, 0) << reference.err;
    ASSERT_GE(arrays.frames.size(), 6u);
    ASSERT_EQ(arrays.frames.size(), reference.frames.size());
    std::set<int> drawn_counts;  // pixels drawn, frame by frame
    for (size_t k = 0; k < arrays.frames.size(); ++k) {
        const Image& a = drawn_from_arrays[k];
        const Image b = reference.frame(k);
        ASSERT_EQ(a.pixels.size(), b.pixels.size());
        int different = 0, drawn = 0;
        for (size_t i = 0; i < a.pixels.size(); ++i) {
            different += !(a.pixels[i] == b.pixels[i]);
            drawn += a.pixels[i].r + a.pixels[i].g + a.pixels[i].b > 0;
        }
        EXPECT_EQ(different, 0) << "frame " << k;
        EXPECT_GT(drawn, 3000) << "frame " << k;
        drawn_counts.insert(drawn);
    }
    EXPECT_GE(drawn_counts.size(), 3u);  // the shapes changed from frame to frame
}

