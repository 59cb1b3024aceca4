// GLSL programs bound by glslshaderbind, run headless under llvmpipe: colours
// from formulas, samplers on buffers and pictures, and the driver's messages.
// Default window 640 x 480; panoramic: viewport 640 x 360 at rows 60..419.
#include <gtest/gtest.h>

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

void production(Production& p, const std::string& sections, const std::string& config = "") {
    harness::recorded_production(p, sections, 0.3f, config);
}

const Rgba MAGENTA{255, 0, 255, 255};

const char* const VERTEX = "void main() {\n  gl_TexCoord[0] = gl_MultiTexCoord0;\n  gl_Position = ftransform();\n}\n";

std::string bind(int layer, const std::string& vertex, const std::string& fragment,
                 const std::string& declarations = "") {
    return "[glslshaderbind]\nstart 0\nend 10\nlayer " + std::to_string(layer) + "\nstring " + vertex +
           "\nstring " + fragment + "\n" + declarations;
}

std::string background(int layer, const std::string& picture) {
    return "[background]\nstart 0\nend 10\nlayer " + std::to_string(layer) + "\nstring " + picture + "\n";
}

}  // namespace

TEST(Shaders, UniformsFromFormulasColourWhatLaterSectionsDraw) {
    // amount's formula never sets v1, which stays 0; level sends 0.25.
    Production p;
    p.write("fx/v.vert", VERTEX);
    p.write("fx/f.frag",
            "uniform vec4 tint;\nuniform float amount;\nuniform float level;\n"
            "void main() { gl_FragColor = vec4(tint.r, tint.g, amount + level, tint.a); }\n");
    p.solid("pic.tga", 8, 8, WHITE);
    p.solid("top.tga", 8, 4, WHITE);
    production(p, bind(1, "fx/v.vert", "fx/f.frag",
                       "string vec4 tint v1=1;v2=0.5;v3=1;v4=1;\nstring float amount 0.5;\n"
                       "string float level v1=0.25;\n") +
                      background(2, "pic.tga") + "[glslshaderunbind]\nstart 0\nend 10\nlayer 3\n" +
                      "[image2D]\nstart 0\nend 10\nlayer 4\nstring top.tga\n");
    RunResult r = run_ok(p);
    const Image f = r.frame(r.frames.size() - 1);
    const Rgba shaded{255, 128, 64, 255};
    EXPECT_TRUE(near(f, 20, 80, shaded, 3));
    EXPECT_TRUE(near(f, 620, 400, shaded, 3));
    // After the unbind the fixed pipeline draws the white picture again.
    EXPECT_TRUE(near(f, 320, 240, WHITE, 3));
    EXPECT_TRUE(near(f, 320, 30, BLACK, 0));
}

TEST(Shaders, SamplersReadBuffersAndPicturesOnUnitsFromTheLastDeclaredDown) {
    // rtt7 holds the quadrant picture; the shader samples it near its lower left
    // corner (blue) and one-colour pictures on units 0, 1 and 3. Unit 0 is
    // also where the next section binds its own picture: the background's
    // quadrants, red at that corner, like r.tga.
    Production p;
    p.write("v.vert", VERTEX);
    p.write("f.frag",
            "uniform sampler2D scene;\nuniform sampler2D s0;\nuniform sampler2D s1;\nuniform sampler2D s2;\n"
            "void main() {\n"
            "  vec2 c = vec2(0.05, 0.05);\n"
            "  gl_FragColor = vec4(texture2D(s0, c).r, texture2D(s1, c).g,\n"
            "                      texture2D(s2, c).b * texture2D(scene, c).b, 1.0);\n"
            "}\n");
    p.picture("quad.tga", 64, 64, [](int x, int y) { return quadrant(x, y, 64, 64); });
    p.solid("r.tga", 4, 4, RED);
    p.solid("g.tga", 4, 4, GREEN);
    p.solid("b.tga", 4, 4, BLUE);
    p.solid("m.tga", 8, 4, MAGENTA);
    production(p, background(1, "quad.tga") + "[saveBuffer]\nstart 0\nend 10\nlayer 2\nparam 7 1 1\n" +
                      bind(3, "v.vert", "f.frag",
                           "string sampler2D s0 r.tga\nstring sampler2D s1 g.tga\n"
                           "string sampler2D scene rtt7\nstring sampler2D s2 b.tga\n") +
                      background(4, "quad.tga") + "[glslshaderunbind]\nstart 0\nend 10\nlayer 5\n" +
                      "[image2D]\nstart 0\nend 10\nlayer 6\nstring m.tga\n");
    RunResult r = run_ok(p);
    const Image f = r.frame(r.frames.size() - 1);
    // Red and green from units 0 and 1, blue where both the buffer and unit 2
    // are blue: white. A sampler on a wrong unit or buffer misses its colour.
    EXPECT_TRUE(near(f, 20, 80, WHITE, 3));
    EXPECT_TRUE(near(f, 620, 400, WHITE, 3));
    // Unit 0 is active afterwards: the fixed pipeline's picture shows.
    EXPECT_TRUE(near(f, 320, 240, MAGENTA, 3));
}

TEST(Shaders, DriverLogsAndMissingUniformsEndTheRunWithTheirMessages) {
    struct Case {
        const char* name;
        std::string vertex, fragment, declarations;
        std::string message;  // start of the error output
        std::string log_word; // a word the driver's log must bring along ("" for none)
    };
    const std::string plain = "void main() { gl_FragColor = vec4(1.0); }\n";
    const Case cases[] = {
        {"vertex", "void main() { gl_Position = undefined_thing; }\n", plain, "",
         "Error: glslshad_upload: Error compiling Vertex Shader 'v.vert': ", "undefined_thing"},
        {"fragment", VERTEX, "void main() { gl_FragColor = nope; }\n", "",
         "Error: glslshad_upload: Error compiling Fragment Shader 'f.frag': ", "nope"},
        {"link", VERTEX, "void helper() {}\n", "", "Error: GLSL: Error Linking Shaders [v:'v.vert'] [f: 'f.frag'] : ",
         "main"},
        {"uniform", VERTEX, plain, "string float unused v1=1;\n",
         "Error: GLSL: UNIFORM variable [unused] not found in shaders! Check shaders: Vert [v.vert] and Frag "
         "[f.frag]\n",
         ""},
        {"rtt", VERTEX, "uniform sampler2D t;\nvoid main() { gl_FragColor = texture2D(t, vec2(0.5)); }\n",
         "string sampler2D t rttA\n",
         "Error: glslshaderbind (1, 0.000000 -> 10.000000): Buffer not correct, it should be 'rttX', where X=>0 "
         "and X<=9, you choosed: rttA\n",
         ""},
        {"strings", VERTEX, plain, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Production p;
        p.write("v.vert", c.vertex);
        p.write("f.frag", c.fragment);
        if (std::string(c.name) == "strings") {
            production(p, "[glslshaderbind]\nstart 0\nend 10\nlayer 1\nstring v.vert\n");
        } else {
            production(p, bind(1, "v.vert", "f.frag", c.declarations));
        }
        const std::string message = std::string(c.name) == "strings"
                                        ? "Error: glslshaderbind (1, 0.000000 -> 10.000000): At least 2 strings are "
                                          "needed: vertex and fragment shader files\n"
                                        : c.message;
        RunResult r = p.run();
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err.rfind(message, 0), 0u) << r.err;
        if (!c.log_word.empty()) {
            EXPECT_NE(r.err.find(c.log_word, message.size()), std::string::npos) << r.err;
        }
        if (message.back() == '\n') {
            EXPECT_EQ(r.err, message + harness::in_section("glslshaderbind", 1, 0, 10, 5));
        }
    }
}

TEST(Shaders, BadInputInDebugModeLeavesTheSectionWithoutWhatFailed) {
    // Debug mode: every message is printed and the demo runs on. The one good
    // declaration still colours the picture.
    Production p;
    p.write("v.vert", VERTEX);
    p.write("f.frag",
            "uniform vec4 tint;\nuniform sampler2D t;\n"
            "void main() { gl_FragColor = tint + texture2D(t, vec2(0.5)) * 0.0; }\n");
    p.write("empty.frag", "");
    p.write("bin.frag", std::string("\x7f" "ELF\0\x01\x02\xff", 8));
    p.solid("pic.tga", 8, 8, WHITE);
    const std::string long_value = "v1=" + std::string(200, '1') + ";";
    production(p,
               bind(1, "v.vert", "f.frag",
                    "string vec4 tint v1=0;v2=1;v3=0;v4=1;\nstring float\nstring float onlyname\n"
                    "string vec4 tint2 " + long_value + "\nstring sampler2D t rtt-\nstring vec4 bad v1=(;\n"
                    "string mat4 m whatever\n") +
                   bind(2, "missing.vert", "f.frag") + background(3, "pic.tga") +
                   "[glslshaderbind]\nstart 0\nend 10\nlayer 4\nstring v.vert\nstring empty.frag\n"
                   "[glslshaderbind]\nstart 0\nend 10\nlayer 5\nstring v.vert\nstring bin.frag\n",
               "debug 1\n");
    RunResult r = harness::run_debug(p, 4, 90);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_FALSE(r.frames.empty());
    for (const char* message :
         {"glslshaderbind: declaration 'float' needs three words: type, name and value",
          "glslshaderbind: declaration 'float onlyname' needs three words: type, name and value",
          "Buffer not correct, it should be 'rttX', where X=>0 and X<=9, you choosed: rtt-",
          "Expression Parse Error", "glslshad_load: Cannot read shader file 'missing.vert'",
          "Error compiling Fragment Shader 'empty.frag'", "Error compiling Fragment Shader 'bin.frag'",
          "UNIFORM variable [tint2] not found"}) {
        EXPECT_NE(r.err.find(message), std::string::npos) << message << "\n" << r.err;
    }
    EXPECT_NE(r.out.find("Trace: glslshaderbind: string_type [mat4], string_name [m], string_value [whatever]"),
              std::string::npos);
    const Image f = r.frame(r.frames.size() - 1);
    EXPECT_TRUE(near(f, 320, 240, GREEN, 3));
}

TEST(Shaders, SectionsNamingTheSamePairWhileLoadingShareOneProgram) {
    // The second section names the pair in capitals, files that do not exist
    // on this file system: it can only draw through the shared slot. Each
    // section sets its own tint on the program before its layer draws.
    Production p;
    p.write("v.vert", VERTEX);
    p.write("f.frag", "uniform vec4 tint;\nvoid main() { gl_FragColor = tint; }\n");
    p.solid("pic.tga", 8, 8, WHITE);
    p.solid("top.tga", 8, 4, WHITE);
    production(p, bind(1, "v.vert", "f.frag", "string vec4 tint v1=1;v2=0;v3=0;v4=1;\n") + background(2, "pic.tga") +
                      bind(3, "V.VERT", "F.FRAG", "string vec4 tint v1=0;v2=0;v3=1;v4=1;\n") +
                      "[image2D]\nstart 0\nend 10\nlayer 4\nstring top.tga\n" +
                      "[glslshaderunbind]\nstart 0\nend 10\nlayer 5\n");
    RunResult r = run_ok(p);
    const Image f = r.frame(r.frames.size() - 1);
    EXPECT_TRUE(near(f, 20, 80, RED, 3));
    EXPECT_TRUE(near(f, 320, 240, BLUE, 3));
}

TEST(Shaders, TheExampleProductionPlaysWithoutAMessage) {
    // demos/shaders, copied with its pictures and music, recorded at one
    // frame a second: every distortion and the program draw a picture.
    Production p;
    const std::string source = std::string(VANTOR_SOURCE_DIR) + "/demos/shaders";
    ASSERT_EQ(harness::shell("cp -rL '" + source + "/.' '" + p.dir() + "'"), 0);
    p.write("~test.dsq", "record 1\nrecord_fps 1\n");
    harness::RunOptions o;
    o.timeout_seconds = 200;
    RunResult r = p.run(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
    ASSERT_EQ(r.frames.size(), 17u);
    for (size_t i : {2u, 6u, 10u, 14u}) {
        const Image f = r.frame(i);
        long sum = 0;
        for (int y = 60; y < 420; y += 8) {
            for (int x = 0; x < 640; x += 8) sum += f.at(x, y).r + f.at(x, y).g + f.at(x, y).b;
        }
        EXPECT_GT(sum / (80 * 45), 60) << "frame " << i << " is nearly black";
    }
}

TEST(Shaders, WithoutGlslTheSectionsDoNothing) {
    // Files that do not exist would end the run if the sections did anything;
    // the picture is drawn by the fixed pipeline.
    Production p;
    p.solid("pic.tga", 8, 8, GREEN);
    production(p, bind(1, "missing.vert", "missing.frag", "string float a v1=1;\n") + background(2, "pic.tga") +
                      "[glslshaderunbind]\nstart 0\nend 10\nlayer 3\n");
    harness::RunOptions o;
    o.env = {"MESA_EXTENSION_OVERRIDE=-GL_ARB_fragment_shader"};
    o.while_running = [](pid_t) {
        const std::string box = harness::wait_for_titled_window("GLSL shader support not available", 90);
        if (!box.empty()) harness::send_key(box, "Return");
    };
    RunResult r = p.run(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_FALSE(r.frames.empty());
    EXPECT_TRUE(near(r.frame(r.frames.size() - 1), 320, 240, GREEN, 3));
}
