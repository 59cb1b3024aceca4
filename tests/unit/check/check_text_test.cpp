// check_script_text: a script's unsaved text checked with the rest of the
// production read from disk, with vantor-check's messages at their lines,
// nothing written and the process's parser state put back.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "check/check.h"
#include "core/config.h"
#include "core/section.h"

namespace {

struct CheckTextTest : ::testing::Test {
    std::string dir;
    char cwd[PATH_MAX] = {};
    void SetUp() override {
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        char templ[] = "/tmp/vantor-check-text-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        write("ok.spl", "1 2\n3 4\n");
        write("a.dsq", "demo_end 10\n[loading]\nstart 0\nend 1\n");
        write("parts/b.dsq", B_TEXT);
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(cwd), 0);
        EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
    }
    void write(const std::string& name, const std::string& text) {
        const size_t slash = name.rfind('/');
        if (slash != std::string::npos) mkdir((dir + "/" + name.substr(0, slash)).c_str(), 0755);
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
    }
    std::string read(const std::string& name) {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static constexpr const char* B_TEXT =
        "[image]\n"
        "start 0\n"
        "end 5\n"
        "spline ok.spl\n";
};

std::vector<std::string> texts(const std::vector<CheckProblem>& problems) {
    std::vector<std::string> out;
    for (const CheckProblem& p : problems) out.push_back(check_problem_text(p));
    return out;
}

TEST_F(CheckTextTest, UnsavedTextIsCheckedAtItsLinesWithTheEnginesMessages) {
    struct Case {
        const char* path;
        std::string text;
        std::vector<std::string> problems;
    };
    const std::vector<Case> cases = {
        {"parts/b.dsq", B_TEXT, {}},
        {"./parts/b.dsq", B_TEXT, {}},
        // A typo in a key, at its line.
        {"parts/b.dsq", "[image]\nstart 0\nendd 5\nspline ok.spl\n", {"./parts/b.dsq:3: unknown section variable was found"}},
        // A spline that is not there, at the section's header.
        {"parts/b.dsq", "[image]\nstart 0\nend 5\nspline gone.spl\n",
         {"./parts/b.dsq:1: spline file 'gone.spl' not found"}},
        // A formula that does not compile, with the formula library's words.
        {"parts/b.dsq", "\n[efxRenderMesh2]\nstart 0\nend 1\nstring v1=sin(t;\nstring v2=1;\n",
         {"./parts/b.dsq:2: formula 'v1=sin(t;' does not compile (string 0): "}},
        // The unsaved text stands for the whole file: without the loading
        // section, the production has none.
        {"a.dsq", "demo_end 10\n", {".: no loading section: the engine stops with \"Loading section not found\""}},
        // A script that is not on disk yet is read with the others.
        {"c.dsq", "[nosuchtype]\nstart 0\nend 1\n",
         {"c.dsq:1: Unknown section type: '[nosuchtype]' is not one of the 41 section types"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> got = texts(check_script_text(c.path, c.text));
        ASSERT_EQ(got.size(), c.problems.size()) << c.path << "\n" << c.text;
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_EQ(got[i].rfind(c.problems[i], 0), 0u) << got[i] << " expected " << c.problems[i];
    }
    // Nothing was written.
    EXPECT_EQ(read("parts/b.dsq"), B_TEXT);
    EXPECT_EQ(access((dir + "/c.dsq").c_str(), F_OK), -1);
}

TEST_F(CheckTextTest, TheProcesssParserStateIsPutBack) {
    Section* mine = new Section();
    section_list_add(mine);
    Section* queued = reinterpret_cast<Section*>(0x10);  // never followed: only compared
    ready_queue = queued;
    cfg.gl_width = 123;
    cfg.debug = 0;
    const std::vector<CheckProblem> problems =
        check_script_text("a.dsq", "debug 1\ngl_width 999\n[loading]\nstart 0\nend 1\n");
    EXPECT_TRUE(problems.empty()) << texts(problems)[0];
    EXPECT_EQ(section_list, mine);
    EXPECT_EQ(mine->next, nullptr);
    EXPECT_EQ(ready_queue, queued);
    EXPECT_EQ(cfg.gl_width, 123);
    EXPECT_EQ(cfg.debug, 0);
    ready_queue = nullptr;
    section_list_clear();
}

TEST_F(CheckTextTest, SameFindingsAsTheWholeProductionCheck) {
    write("parts/b.dsq", "[image]\nstart 2\nend 1\nspline gone.spl\n");
    const CheckRun whole = check_production(".");
    section_list_clear();
    cfg = Config();
    const std::vector<CheckProblem> text = check_script_text("parts/b.dsq", read("parts/b.dsq"));
    EXPECT_EQ(texts(text), texts(whole.problems));
    EXPECT_EQ(whole.problems.size(), 2u);
    EXPECT_EQ(whole.scripts, 2);
}

}  // namespace
