// Files named by sections that are no regular files: a device that never
// ends and a FIFO nobody writes to, as picture, scene and music. Each ends
// the run at once with a message naming it, instead of reading without end
// or waiting for a writer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "harness/harness.h"
#include "harness/recorded.h"

using harness::Production;
using harness::RunOptions;
using harness::RunResult;

TEST(Files, DevicesAndFifosAreRefusedWithTheirNames) {
    struct Case {
        const char* what;
        std::string name;    // as the script names it; "pipe..." is made a FIFO
        std::string config;  // configuration lines
        std::string section;
        std::string message;
    };
    const auto picture = [](const std::string& n) { return "[background]\nstart 0\nend 10\nlayer 1\nstring " + n + "\n"; };
    const auto scene = [](const std::string& n) {
        return "[objectMorph]\nstart 0\nend 10\nlayer 1\nparam 0 2\nstring " + n + "\nstring " + n +
               "\nstring none.lay\nstring \n";
    };
    const auto music = [](const std::string& n) { return "[sound]\nstart 0\nend 10\nlayer 0\nstring " + n + "\n"; };
    const Case cases[] = {
        {"picture device", "/dev/zero", "", picture("/dev/zero"), "Error: Error loading '/dev/zero': not a regular file\n"},
        {"picture fifo", "pipe.tga", "", picture("pipe.tga"), "Error: Error loading 'pipe.tga': not a regular file\n"},
        {"scene device", "/dev/zero", "", scene("/dev/zero"), "Error: Scene '/dev/zero': not a regular file\n"},
        {"scene fifo", "pipe.3ds", "", scene("pipe.3ds"), "Error: Scene 'pipe.3ds': not a regular file\n"},
        {"music device", "/dev/zero", "sound 1\n", music("/dev/zero"), "): file '/dev/zero': not a regular file\n"},
        {"music fifo", "pipe.ogg", "sound 1\n", music("pipe.ogg"), "): file 'pipe.ogg': not a regular file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Production p;
        harness::recorded_production(p, c.section, 0.3f, c.config);
        if (c.name.rfind("pipe", 0) == 0) {
            ASSERT_EQ(mkfifo(p.path(c.name).c_str(), 0600), 0);
        }
        RunOptions o;
        o.timeout_seconds = 60;
        const auto t0 = std::chrono::steady_clock::now();
        RunResult r = p.run(o);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Start-up and the refusal; reading /dev/zero went on for minutes.
        EXPECT_LT(seconds, 30) << r.err;
    }
}
