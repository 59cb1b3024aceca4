/*
 * Tests the logging functions through LogCapture, which collects stdout and stderr text and counts
 * fatal and shutdown calls instead of ending the process. The fixture resets cfg.debug, demo_time
 * and current_section before each test because the output depends on all three: debug mode decides
 * what prints and whether an error is fatal, warnings show demo_time, and section errors take
 * their prefix from current_section. The trap test also checks that log_set_error_trap returns the
 * trap it replaces.
 */
#include <gtest/gtest.h>

#include "capture.h"

namespace {
struct LogTest : ::testing::Test {
    LogCapture capture;
    void SetUp() override {
        cfg.debug = 0;
        demo_time = 0;
        current_section = nullptr;
    }
    void TearDown() override { cfg.debug = 0; }
};
}  // namespace

TEST_F(LogTest, OutsideDebugOnlyErrorsPrintAndTheyAreFatalAfterShutdown) {
    // Outside debug mode warnings, traces and raw text print nothing; an error prints, then
    // shutdown and fatal are each counted once.
    log_warning("w %d", 1);
    log_trace("t %d", 2);
    log_raw("raw");
    EXPECT_EQ(capture.out, "");
    EXPECT_EQ(capture.err, "");
    log_error("bad %s", "thing");
    EXPECT_EQ(capture.err, "Error: bad thing\n");
    EXPECT_EQ(capture.shutdown_count, 1);
    EXPECT_EQ(capture.fatal_count, 1);
}

TEST_F(LogTest, DebugModePrintsEverythingAndErrorsAreNotFatal) {
    cfg.debug = 1;
    demo_time = 12.345f;
    log_warning("careful");
    log_trace("hello\n");
    log_error("oops");
    // The warning shows demo_time with two decimals, 12.345 as 12.35; the trace keeps its own
    // newline and gets another, hence two.
    EXPECT_EQ(capture.err, "Warning: second 12.35, message 'careful'\nError: oops\n");
    EXPECT_EQ(capture.out, "Trace: hello\n\n");
    EXPECT_EQ(capture.shutdown_count, 0);
    EXPECT_EQ(capture.fatal_count, 0);
}

TEST_F(LogTest, SectionAndScriptErrorsCarryTheirContext) {
    cfg.debug = 1;
    Section s;
    s.type = section_type_find("image");
    s.layer = 3;
    s.start = 1;
    s.end = 5;
    current_section = &s;
    // The section prefix is the type name, then layer, start and end as "(layer, start -> end)"
    // with six decimals.
    section_error("%d params needed", 2);
    script_error("Invalid start", "./a.dsq", 7);
    EXPECT_EQ(capture.err,
              "Error: image (3, 1.000000 -> 5.000000): 2 params needed\n"
              "Error: Invalid start (file './a.dsq', line 7)\n");
    current_section = nullptr;
}

TEST_F(LogTest, LongMessagesAreCutAt1023Characters) {
    cfg.debug = 1;
    std::string longText(5000, 'x');
    log_error("%s", longText.c_str());
    // The 1023-character cut applies to the message; "Error: " and the newline are added outside
    // it.
    EXPECT_EQ(capture.err, "Error: " + std::string(1023, 'x') + "\n");
    capture.err.clear();
    Section s;
    s.type = 0;
    current_section = &s;
    section_error("%s", longText.c_str());
    // The section prefix takes part of the 1023 characters.
    EXPECT_EQ(capture.err.size(), std::string("Error: \n").size() + 1023);
    current_section = nullptr;
}

namespace {
std::vector<std::string> trapped;
// trap_message records each trapped text; other_trap gives a second, distinct trap pointer.
void trap_message(const char* message) { trapped.push_back(message); }
void other_trap(const char*) {}
}  // namespace

TEST_F(LogTest, ATrappedErrorPrintsInEveryModeReachesTheTrapAndDoesNotEndTheProcess) {
    trapped.clear();
    for (int debug : {0, 1}) {
        cfg.debug = debug;
        capture.err.clear();
        // nullptr back means no trap was set; setting nullptr returns the trap it removes.
        EXPECT_EQ(log_set_error_trap(trap_message), nullptr);
        script_error("Unknown variable", "./a.dsq", 3);
        EXPECT_EQ(capture.err, "Error: Unknown variable (file './a.dsq', line 3)\n");
        EXPECT_EQ(log_set_error_trap(nullptr), trap_message);
    }
    EXPECT_EQ(capture.shutdown_count, 0);
    EXPECT_EQ(capture.fatal_count, 0);
    ASSERT_EQ(trapped.size(), 2u);
    // The trap receives the message without "Error: " and without the newline.
    EXPECT_EQ(trapped[1], "Unknown variable (file './a.dsq', line 3)");
    // A narrower trap hands the wider one back.
    log_set_error_trap(trap_message);
    EXPECT_EQ(log_set_error_trap(other_trap), trap_message);
    EXPECT_EQ(log_set_error_trap(trap_message), other_trap);
    log_set_error_trap(nullptr);
    // Without a trap the error is fatal again outside debug mode.
    cfg.debug = 0;
    log_error("late");
    EXPECT_EQ(capture.fatal_count, 1);
}

TEST_F(LogTest, ReportsPrintInEveryMode) {
    // log_report prints to stderr with no prefix even outside debug mode.
    log_report("Reload: '%s'", "./a.dsq");
    EXPECT_EQ(capture.err, "Reload: './a.dsq'\n");
    EXPECT_EQ(capture.out, "");
}
