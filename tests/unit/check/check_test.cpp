// vantor-check on a production with mistakes in several files (every one is
// reported, with its script and line) and on the bundled production.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct ToolRun {
    std::vector<std::string> lines;
    int status;
};

ToolRun check(const std::string& folder, const std::string& options = "") {
    const std::string command = std::string(VANTOR_CHECK_PATH) + " " + options + " '" + folder + "' 2>&1";
    ToolRun r{{}, -1};
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buf[1024];
    while (fgets(buf, sizeof buf, p)) {
        std::string line(buf);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        r.lines.push_back(line);
    }
    const int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

struct CheckTest : ::testing::Test {
    std::string dir;
    void SetUp() override {
        char templ[] = "/tmp/vantor-check-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
    }
    void TearDown() override {
        const std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    void write(const std::string& name, const std::string& text) {
        const size_t slash = name.rfind('/');
        if (slash != std::string::npos) mkdir((dir + "/" + name.substr(0, slash)).c_str(), 0755);
        std::ofstream(dir + "/" + name) << text;
    }
};

bool has(const ToolRun& r, const std::string& line) {
    for (const std::string& l : r.lines)
        if (l == line) return true;
    return false;
}

std::string all(const ToolRun& r) {
    std::string text;
    for (const std::string& l : r.lines) text += l + "\n";
    return text;
}

TEST_F(CheckTest, ReportsEveryProblemOfEveryScriptWithFileAndLine) {
    write("pics/ok.png", "not really a picture, but present");
    write("ok.spl", "1 2 3\n4 5 6\n");
    write("bad.spl", "1 2 3\n4 5\n");
    write("a.dsq",
          "demo_end 10\n"
          "no_such_key 1\n"             // line 2: unknown configuration key
          "[loading]\n"                 // line 3
          "start 20\nend 21\n"
          "string pics/ok.png\n"
          "string pics/missing_front.png\n"
          "[image]\n"                   // line 8
          "start 0\nend 5\n"
          "string pics/ok.png\n"
          "spline ok.spl\n"
          "spline bad.spl\n"
          "spline none.spl\n");
    write("parts/b.dsq",
          "[sound]\n"                   // line 1
          "start 0\nend 10\n"
          "string music/gone.ogg\n"
          "[nosuchtype]\n"              // line 5
          "start 0\nend 1\n"
          "[efxRenderMesh2]\n"          // line 8
          "start 0\nend 1\n"
          "string v1=sin(t;\n"
          "string v2=1;\n"
          "[glslshaderbind]\n"          // line 13
          "start 0\nend 2\n"
          "string shaders/a.vert\n"
          "string shaders/a.frag\n"
          "string sampler2D tex rtt3\n"  // a buffer, not a file
          "string sampler2D pic pics/nope.png\n"
          "[image]\n"                   // line 20
          "start 2\nend 1\n");          // line 22: end before start
    const ToolRun r = check(dir);
    EXPECT_EQ(r.status, 1) << all(r);
    const std::vector<std::string> expected = {
        "./a.dsq:2: Unknown variable",
        "./a.dsq:3: picture 'pics/missing_front.png' not found (string 1)",
        "./a.dsq:8: spline file 'bad.spl': Spline: incorrect channel in 'bad.spl'",
        "./a.dsq:8: spline file 'none.spl' not found",
        "./parts/b.dsq:1: music 'music/gone.ogg' not found (string 0)",
        "./parts/b.dsq:5: Unknown section type: '[nosuchtype]' is not one of the 41 section types",
        "./parts/b.dsq:13: shader 'shaders/a.vert' not found (string 0)",
        "./parts/b.dsq:13: shader 'shaders/a.frag' not found (string 1)",
        "./parts/b.dsq:13: picture 'pics/nope.png' not found (string 3)",
        "./parts/b.dsq:22: Invalid duration",
    };
    for (const std::string& line : expected) EXPECT_TRUE(has(r, line)) << line << "\nin:\n" << all(r);
    // The formula that does not compile is named with its section and string.
    bool formula = false;
    for (const std::string& l : r.lines)
        formula |= l.rfind("./parts/b.dsq:8: formula 'v1=sin(t;' does not compile (string 0)", 0) == 0;
    EXPECT_TRUE(formula) << all(r);
    // Nothing else: the present files, the good spline and formula, the buffer name.
    EXPECT_EQ(r.lines.size(), expected.size() + 2) << all(r);
    EXPECT_EQ(r.lines.back(), "vantor-check: " + std::to_string(expected.size() + 1) + " problems found");
}

TEST_F(CheckTest, ScenesAndLayerScriptsAreReadToo) {
    write("pic.png", "x");
    write("objects/junk.3ds", "neither a 3DS nor an LWO2 file");
    write("objects/look.lay", "{\nmode wireframe\nmode points\ntexture pic.png\ntexture gone.png\n}\n");
    write("demo.dsq",
          "[loading]\nstart 5\nend 6\nstring pic.png\nstring pic.png\n"
          "[objectMorph]\n"  // line 6
          "start 0\nend 5\nparam 0\nparam 1\n"
          "string objects/junk.3ds\n"
          "string objects/none.3ds\n"
          "string objects/look.lay\n"
          "string objects/\n");
    const ToolRun r = check(dir);
    EXPECT_EQ(r.status, 1) << all(r);
    const std::vector<std::string> expected = {
        "./demo.dsq:6: scene 'objects/junk.3ds' is neither a 3DS, LWO2, glTF nor OBJ file (string 0)",
        "./demo.dsq:6: scene 'objects/none.3ds' not found (string 1)",
        "objects/look.lay:3: Unknown render mode (layer script of ./demo.dsq:6)",
        "objects/look.lay: picture 'gone.png' not found (layer script of ./demo.dsq:6)",
        "vantor-check: 4 problems found",
    };
    EXPECT_EQ(r.lines, expected) << all(r);
}

// glTF and OBJ scenes: the files they name are read or looked for beside them.
TEST_F(CheckTest, FilesNamedByGltfAndObjScenesAreChecked) {
    write("pic.png", "x");
    write("objects/cup.obj", "mtllib cup.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl glaze\nf 1 2 3\n");
    write("objects/cup.mtl", "newmtl glaze\nKd 1 1 1\nmap_Kd ../maps/glaze.png\n");
    write("objects/pot.obj", "mtllib pot.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    write("objects/ship.gltf", "{\"asset\": {\"version\": \"2.0\"}, \"buffers\": [{\"byteLength\": 4, \"uri\": \"ship.bin\"}]}");
    write("demo.dsq",
          "[loading]\nstart 5\nend 6\nstring pic.png\nstring pic.png\n"
          "[objectMorph]\n"  // line 6
          "start 0\nend 5\nparam 0\nparam 1\n"
          "string objects/cup.obj\n"
          "string objects/pot.obj\n"
          "[objectMorph]\n"  // line 13
          "start 0\nend 5\nparam 0\nparam 1\n"
          "string objects/ship.gltf\n"
          "string objects/ship.gltf\n");
    const ToolRun r = check(dir);
    EXPECT_EQ(r.status, 1) << all(r);
    const std::vector<std::string> expected = {
        "./demo.dsq:6: picture 'maps/glaze.png' of scene 'objects/cup.obj' not found (string 0)",
        "./demo.dsq:6: OBJ scene 'objects/pot.obj', line 1: material library 'objects/pot.mtl' cannot be read (string 1)",
        "./demo.dsq:13: glTF scene 'objects/ship.gltf': buffer 0 'objects/ship.bin' cannot be read (string 0)",
        "./demo.dsq:13: glTF scene 'objects/ship.gltf': buffer 0 'objects/ship.bin' cannot be read (string 1)",
        "vantor-check: 4 problems found",
    };
    EXPECT_EQ(r.lines, expected) << all(r);
}

TEST_F(CheckTest, CleanProductionPassesAndMissingLoadingSectionIsReported) {
    write("pic.png", "x");
    write("demo.dsq", "[loading]\nstart 5\nend 6\nstring pic.png\nstring pic.png\n");
    ToolRun r = check(dir);
    EXPECT_EQ(r.status, 0) << all(r);
    EXPECT_EQ(all(r), "vantor-check: 1 script, 1 section, no problem found\n");

    write("demo.dsq", "[background]\nstart 0\nend 6\nstring pic.png\n");
    r = check(dir);
    EXPECT_EQ(r.status, 1) << all(r);
    EXPECT_TRUE(has(r, dir + ": no loading section: the engine stops with \"Loading section not found\"")) << all(r);
}

TEST_F(CheckTest, LinkLoopsAddNoScriptAndSpecialFilesAreNamed) {
    // Six scripts; links back to the folder and its parent; a section naming
    // a device and a FIFO, which must not be read or opened.
    write("pic.png", "x");
    write("demo.dsq", "[loading]\nstart 5\nend 6\nstring pic.png\nstring pic.png\n");
    for (const char* name : {"scripts/1.dsq", "scripts/2.dsq", "scripts/3.dsq", "scripts/4.dsq"})
        write(name, "; nothing yet\n");
    write("scripts/5.dsq", "[background]\nstart 0\nend 5\nstring /dev/zero\n"
                           "[background]\nstart 0\nend 5\nstring pipe.tga\n");
    ASSERT_EQ(symlink(".", (dir + "/scripts/self").c_str()), 0);
    ASSERT_EQ(symlink("..", (dir + "/scripts/up").c_str()), 0);
    ASSERT_EQ(mkfifo((dir + "/pipe.tga").c_str(), 0600), 0);
    const ToolRun r = check(dir);
    EXPECT_EQ(r.status, 1) << all(r);
    const std::vector<std::string> expected = {
        "./scripts/5.dsq:1: picture '/dev/zero' not a regular file (string 0)",
        "./scripts/5.dsq:5: picture 'pipe.tga' not a regular file (string 0)",
        "vantor-check: 2 problems found",
    };
    EXPECT_EQ(r.lines, expected) << all(r);
    // Without the section in error: the count of scripts read.
    write("scripts/5.dsq", "; nothing yet\n");
    EXPECT_EQ(all(check(dir)), "vantor-check: 6 scripts, 1 section, no problem found\n");
}

// Every unknown header gets its "did you mean" search; 20,000 of them must
// not take the seconds they once did (about 0.1 s now, see
// bench/unknown_headers.cpp; the bound only catches a return to the old cost).
TEST_F(CheckTest, TwentyThousandUnknownHeadersAreCheckedQuickly) {
    std::string text = "[loading]\nstart 5\nend 6\nstring pic.png\nstring pic.png\n";
    for (int i = 0; i < 20000; i++) text += "[" + std::string(61, static_cast<char>('a' + i % 26)) + "]\n";
    write("pic.png", "x");
    write("demo.dsq", text);
    const auto t0 = std::chrono::steady_clock::now();
    const ToolRun r = check(dir);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(r.status, 1);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back(), "vantor-check: 20000 problems found");
    EXPECT_LT(seconds, 10.0);
}

TEST_F(CheckTest, WrongCommandLineAndMissingFolder) {
    EXPECT_EQ(check(dir + "/none").status, 2);
    const int status = system((std::string(VANTOR_CHECK_PATH) + " >/dev/null 2>&1").c_str());
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

// What tools need to know of a production comes from the engine's reading of
// it: the configuration keys as the last script line left them (debug mode
// included), the sound sections in script order with their times and whether
// the file is there (here inside an archive standing in for a folder), and
// the problems as JSON strings.
TEST_F(CheckTest, JsonTellsTheConfigurationTheSoundsAndTheProblems) {
    write("pic.png", "x");
    write("pack/track.ogg", "OggS music bytes\n\"quoted\"");
    ASSERT_EQ(system(("cd '" + dir + "/pack' && zip -q ../music.zip track.ogg && cd .. && rm -r pack").c_str()), 0);
    write("a.dsq", "demo_start 1.5\ndemo_end 70\ngl_width 800\n\n"
                   "[loading]\nstart 100\nend 101\nstring pic.png\nstring pic.png\n");
    write("b.dsq", "demo_end 7.25\ndebug 1\ngl_height 450\n\n"
                   "[sound]\nstart 2\nend 9\nstring music/track.ogg\n\n"
                   "[sound]\nstart 0.1\nend 3\nstring gone.ogg\n");
    const ToolRun r = check(dir, "--json");
    EXPECT_EQ(r.status, 1) << all(r);
    const std::string text = all(r);
    for (const char* part :
         {"{\"problems\": [\"./b.dsq:10: music 'gone.ogg' not found (string 0)\"],\n", "\"scripts\": 2, \"sections\": 3",
          "\"demo_start\": 1.5,", "\"demo_end\": 7.25,", "\"gl_width\": 800,", "\"gl_height\": 450,", "\"debug\": 1,",
          "\"demo_name\": \"Maltrove\",", "\"record_pipe\": \"\",",
          "\"sounds\": [{\"file\": \"music/track.ogg\", \"start\": 2, \"end\": 9, \"script\": \"./b.dsq\", \"line\": 5, "
          "\"found\": true}, {\"file\": \"gone.ogg\", \"start\": 0.100000001, \"end\": 3, \"script\": \"./b.dsq\", "
          "\"line\": 10, \"found\": false}]}"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << "\nin\n" << text;
    }
}

// --data-file hands a data file over through the engine's file layer:
// from an archive, byte for byte; a name that is not there is an error.
TEST_F(CheckTest, DataFileWritesAnArchiveMemberToStandardOutput) {
    write("pack/track.ogg", "OggS music bytes\n");
    ASSERT_EQ(system(("cd '" + dir + "/pack' && zip -q ../music.zip track.ogg && cd .. && rm -r pack").c_str()), 0);
    ToolRun r = check(dir, "--data-file music/track.ogg");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(all(r), "OggS music bytes\n");
    r = check(dir, "--data-file music/none.ogg");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(all(r), "vantor-check: data file 'music/none.ogg' not found\n");
}

TEST(CheckBundled, BundledProductionHasNoProblem) {
    const ToolRun r = check(std::string(VANTOR_SOURCE_DIR) + "/demos/first");
    EXPECT_EQ(r.status, 0) << all(r);
    ASSERT_EQ(r.lines.size(), 1u) << all(r);
    EXPECT_NE(r.lines[0].find("no problem found"), std::string::npos) << all(r);
}

}  // namespace
