// Whole-engine behaviour of the spine, loader and timeline, run headless.
#include <gtest/gtest.h>
#include <signal.h>

#include "harness/debug_run.h"
#include "harness/harness.h"

using harness::Production;
using harness::RunResult;

namespace {

// A production with a loading section plus the given script text.
void basic(Production& p, const std::string& script) {
    p.loading_section();
    p.font();
    p.write("main.dsq", script);
}

}  // namespace

TEST(Engine, PlaysToTheEndAndRecordsEveryFrame) {
    Production p;
    basic(p, "demo_end 1\nrecord 1\nrecord_fps 8\nsound 0\n");
    RunResult r = p.run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");  // no trace outside debug mode
    // Times 0, 0.125, ... 1.0 are drawn; the first frame past 1 s ends the demo.
    EXPECT_EQ(r.frames.size(), 9u);
    harness::Image f = r.frame(0);
    EXPECT_EQ(f.width, 640);
    EXPECT_EQ(f.height, 480);
}

TEST(Engine, MissingLoadingSectionIsFatal) {
    Production p;
    p.write("main.dsq", "demo_end 1\nsound 0\n");
    RunResult r = p.run();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "Error: Loading section not found\n");
}

TEST(Engine, MissingDataFolderIsFatal) {
    Production p;
    harness::RunOptions o;
    o.args = {p.path("no-such-folder")};
    RunResult r = p.run(o);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("Error: Data folder not found"), std::string::npos) << r.err;
}

TEST(Engine, ScriptErrorsNameFileAndLine) {
    struct Case {
        std::string script;  // main.dsq after "demo_end 1\nsound 0\n"
        std::string err;
    } cases[] = {
        {"[image]\nstart 0\nend 1\nbogus 1\n",
         "Error: unknown section variable was found (file './main.dsq', line 6)\n"},
        // An unknown type: the header as written and the closest known type.
        {"[efxRepaet]\nstart 0\nend 1\n",
         "Error: Unknown section type (file './main.dsq', line 3)\n  '[efxRepaet]': did you mean 'efxRepeat'?\n"},
        {"\n[image ]\nstart 0\nend 1\n",
         "Error: Unknown section type (file './main.dsq', line 4)\n  '[image ]': did you mean 'image'?\n"},
        {"[nosuchtype]\nstart 0\nend 1\n",
         "Error: Unknown section type (file './main.dsq', line 3)\n  '[nosuchtype]' is not one of the 41 section "
         "types\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Production p;
        basic(p, "demo_end 1\nsound 0\n" + c.script);
        RunResult r = p.run();
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(Engine, FolderNamedLikeAScriptIsAFileError) {
    // Scripts are every entry whose name contains ".dsq": a folder too, which
    // cannot be read as one.
    Production p;
    basic(p, "demo_end 1\nsound 0\n");
    p.write("parts.dsq/inner.txt", "not a script\n");
    RunResult r = p.run();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "Error: loadFile: File error: './parts.dsq'\n");
}

TEST(Engine, DebugModeTracesTheStartUpSequenceAndKeepsGoing) {
    Production p;
    basic(p, "debug 1\ndemo_end 0.2\nloop 0\nrecord 1\nsound 0\n[imagez]\nstart 0\nend 1\n");
    // In debug mode reaching the end pauses; the engine must be stopped from outside.
    harness::RunOptions o;
    o.while_running = [&p](pid_t pid) {
        EXPECT_TRUE(p.wait_for_output("main demo loop!", 90));
        harness::escape_until_gone(p, pid);
    };
    RunResult r = p.run(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("Error: Unknown section type (file './main.dsq', line 6)\n"), std::string::npos) << r.err;
    for (const char* line : {"Trace: Vantor: Scripts Loaded\n", "Trace: Vantor: Running in standalone mode\n",
                             "Trace: Vantor: Config Dialog executed\n", "Trace: Vantor: Engine inited successfully\n",
                             "main demo loop!\n", "Trace: Vantor: Main loop ended successfully\n",
                             "Trace: Vantor: Engine closed\n"}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << "missing: " << line << "\n" << r.out;
    }
    EXPECT_LT(r.out.find("Scripts Loaded"), r.out.find("Engine inited successfully"));
    EXPECT_LT(r.out.find("Main loop ended"), r.out.find("Engine closed"));
}

TEST(Engine, BenchScoreIsPrintedAtShutdown) {
    Production p;
    basic(p, "demo_end 1\nrecord 1\nrecord_fps 10\nbench 1\nsound 0\n");
    RunResult r = p.run();
    EXPECT_EQ(r.exit_code, 0);
    // 11 frames over 1.1 s of demo time: 10 frames/s x 166.66667.
    EXPECT_EQ(r.out, "Score: 1666.67\n");
}

TEST(Engine, TerminateSignalEndsLikeTheCloseButton) {
    Production p;
    basic(p, "demo_end 0\nsound 0\n");
    harness::RunOptions o;
    o.while_running = [&p](pid_t pid) {
        harness::wait_for_window(p.window_name());
        kill(pid, SIGTERM);
    };
    RunResult r = p.run(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(r.timed_out);
}

TEST(Engine, NoVideoEndsTheRunEvenInDebugMode) {
    Production p;
    basic(p, "debug 1\ndemo_end 1\nsound 0\n");
    harness::RunOptions o;
    o.env = {"SDL_VIDEODRIVER=no-such-driver"};
    RunResult r = p.run(o);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("Error: Video initialization failed: "), std::string::npos) << r.err;
}
