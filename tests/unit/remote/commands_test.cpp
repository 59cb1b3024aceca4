// The editor's commands on the engine's sections and demo window, driven
// through a type table whose hooks record what ran.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "engine/commands.h"
#include "spline/spline.h"
#include "unit/core/capture.h"
#include "unit/core/recording_types.h"

namespace {

// Each recording hook appends a string such as "load:id" here, so tests can check which hooks ran
// and in what order.
std::vector<std::string>& calls = RecordingTypes::calls;

using Ids = std::vector<std::string>;

struct RemoteCommands : ::testing::Test {
    LogCapture capture;
    RecordingTypes types{true};
    // Copied when the fixture is built, before SetUp changes cfg, so TearDown restores the
    // settings from before the test.
    Config saved = cfg;
    void SetUp() override {
        section_list_clear();
        calls.clear();
        // Every test starts with an empty section list and a 0 to 20 s demo window at time 0.
        cfg.sound = 0;
        cfg.debug = 1;
        cfg.demo_start = 0;
        cfg.demo_end = 20;
        demo_time = 0;
    }
    void TearDown() override {
        section_list_clear();
        cfg = saved;
        fps_average = 0;
        play_state = PLAY_LOADING;
    }
    static std::string block(const char* id, float start, float end, int layer = 0, const std::string& extra = "") {
        char buf[256];
        // %g prints times in their shortest form, e.g. 2.5 as "2.5".
        snprintf(buf, sizeof buf, "[image]\nid %s\nstart %g\nend %g\nlayer %d\n", id, start, end, layer);
        return buf + extra;
    }
    void parse(const std::string& text) { script_parse(text.data(), text.size(), "t.dsq"); }
    // One frame's end and start passes at time t, then the running ids by layer.
    Ids run_at(float t) {
        demo_time = t;
        timeline_step();
        Ids ids;
        for (Section* s = run_list; s; s = s->run_next) ids.push_back(s->id);
        return ids;
    }
    // The section list starts with the newest section, as the order n2, n1, old shows.
    Ids list_ids() const {
        Ids ids;
        for (Section* s = section_list; s; s = s->next) ids.push_back(s->id);
        return ids;
    }
};

}  // namespace

TEST_F(RemoteCommands, DemoWindowIsClamped) {
    struct Case {
        const char* what;
        float start, end, x;
        float want_start, want_end;
    } cases[] = {
        {"start", 0, 20, 5, 5, 20},
        {"start", 0, 20, 25, 20, 20},    // not past the end
        {"start", 3, 20, -1, 0, 20},
        {"start", 0, 0, 50, 50, 0},      // no end: nothing to stay below
        {"end", 2, 20, 30, 2, 30},
        {"end", 2, 20, 1, 2, 2},         // not before the start
        {"end", 2, 20, -5, 2, 0},        // negative: no end
    };
    for (const Case& c : cases) {
        cfg.demo_start = c.start;
        cfg.demo_end = c.end;
        // Start is held within 0 and end, and is unbounded above when end is 0; end is held at or
        // above start, except that a negative end becomes 0, meaning no end.
        if (std::string(c.what) == "start") demo_set_start(c.x); else demo_set_end(c.x);
        EXPECT_FLOAT_EQ(cfg.demo_start, c.want_start) << c.what << " " << c.x;
        EXPECT_FLOAT_EQ(cfg.demo_end, c.want_end) << c.what << " " << c.x;
    }
    demo_set_time(7.5f);
    EXPECT_FLOAT_EQ(demo_time, 7.5f);
    demo_set_time(-2);
    // A negative time is clamped to 0.
    EXPECT_FLOAT_EQ(demo_time, 0);
    EXPECT_TRUE(calls.empty());  // nothing is rebuilt
}

TEST_F(RemoteCommands, EndTimeMinusFiveThroughTheProtocolMeansNoEnd) {
    cfg.demo_start = 4;
    const std::string reply = remote_command("e::command::endTime::-5");
    // Through the protocol a negative end still becomes 0 even though start is 4, instead of being
    // raised to the start.
    EXPECT_EQ(reply.substr(0, 7), "e::OK::");
    EXPECT_FLOAT_EQ(cfg.demo_end, 0);
}

TEST_F(RemoteCommands, FindTakesTheMostRecentAndNeverAnEmptyId) {
    // One section has no id and two share "a"; lookup returns the later one, with start 2, and is
    // case-sensitive.
    parse("[image]\nstart 0\nend 1\n" + block("a", 0, 1) + block("a", 2, 3));
    ASSERT_NE(section_find("a"), nullptr);
    EXPECT_FLOAT_EQ(section_find("a")->start, 2);
    EXPECT_EQ(section_find("A"), nullptr);
    EXPECT_EQ(section_find(""), nullptr);  // the section without an id is not addressable
}

TEST_F(RemoteCommands, ToggleTwiceRestoresAndUnknownIdsChangeNothing) {
    parse(block("a", 0, 5) + block("b", 0, 5));
    section_toggle({"a", "nobody"});
    EXPECT_EQ(section_find("a")->enabled, 0);
    EXPECT_EQ(section_find("b")->enabled, 1);
    section_toggle({"a"});
    EXPECT_EQ(section_find("a")->enabled, 1);
    // A listed id flips once per mention, so "b" twice ends where it began; unknown ids are
    // skipped.
    section_toggle({"b", "b"});
    EXPECT_EQ(section_find("b")->enabled, 1);
}

TEST_F(RemoteCommands, SetStartTimeRetimesEverySectionNamed) {
    parse(block("intro", 0, 10) + block("outro", 10, 20) + block("mid", 5, 15));
    timeline_rebuild();
    section_set_start(2, {"intro", "outro", "ghost"});
    EXPECT_FLOAT_EQ(section_find("intro")->start, 2);
    // Duration is recomputed as end minus start: 10 - 2 = 8 and 20 - 2 = 18; "ghost" is skipped
    // and "mid" is not touched.
    EXPECT_FLOAT_EQ(section_find("intro")->duration, 8);
    EXPECT_FLOAT_EQ(section_find("outro")->start, 2);
    EXPECT_FLOAT_EQ(section_find("outro")->duration, 18);
    EXPECT_FLOAT_EQ(section_find("mid")->start, 5);
    // The rebuilt queue knows the new times: at 3 s both run, mid not yet.
    EXPECT_EQ(run_at(3), (Ids{"outro", "intro"}));
    section_set_end(1, {"outro"});  // stored as given: start after end
    // End 1 before start 2 leaves duration at -1, and such a section no longer runs at 3 s.
    EXPECT_FLOAT_EQ(section_find("outro")->duration, -1);
    EXPECT_EQ(run_at(3), (Ids{"intro"}));
}

TEST_F(RemoteCommands, RetimingReloadsSplinesOverTheNewDuration) {
    char tmpl[] = "/tmp/vantor_remote_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string path = std::string(tmpl) + "/a.spl";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Three keys; loaded over the section's 4 s duration.
    fputs("0\n1\n2\n", f);
    fclose(f);
    parse(block("s", 0, 4, 0, "spline " + path + "\n"));
    Section* s = section_find("s");
    section_load_splines(s);
    ASSERT_NE(s->splines[0], nullptr);
    EXPECT_FLOAT_EQ(s->splines[0]->duration, 4);
    section_set_end(10, {"s"});
    EXPECT_FLOAT_EQ(s->spline_durations[0], 10);
    ASSERT_NE(s->splines[0], nullptr);
    EXPECT_FLOAT_EQ(s->splines[0]->duration, 10);
    // Over 10 s the three keys fall at 0, 5 and 10, so the middle key moved from 2 to 5.
    EXPECT_FLOAT_EQ(s->splines[0]->keys[1].time, 5);
    section_set_start(6, {"s"});
    // Start 6 with end 10 gives 4 s again, and the spline is reloaded over it.
    EXPECT_FLOAT_EQ(s->splines[0]->duration, 4);
    EXPECT_EQ(capture.err, "");
    EXPECT_EQ(system(("rm -rf '" + std::string(tmpl) + "'").c_str()), 0);
}

TEST_F(RemoteCommands, DeleteOfARunningSectionCallsItsEndHookThenFreesIt) {
    parse(block("keep", 0, 10) + block("gone", 0, 10, 1));
    timeline_rebuild();
    // "gone" is on layer 1, so it runs after "keep" on layer 0.
    EXPECT_EQ(run_at(1), (Ids{"keep", "gone"}));
    calls.clear();
    EXPECT_TRUE(section_delete("gone"));
    ASSERT_FALSE(calls.empty());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "end:gone"), calls.end());
    EXPECT_EQ(list_ids(), (Ids{"keep"}));
    EXPECT_EQ(run_at(1.1f), (Ids{"keep"}));
    calls.clear();
    // Once deleted, the id is unknown: the call returns false and runs no hook, as does an empty
    // id.
    EXPECT_FALSE(section_delete("gone"));
    EXPECT_FALSE(section_delete(""));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(list_ids(), (Ids{"keep"}));
}

TEST_F(RemoteCommands, NewLoadsWhatTheTextCreatedAndSetsKeys) {
    parse(block("old", 0, 10));
    timeline_rebuild();
    calls.clear();
    // Global keys in the text apply as well, and the return is the number of sections created.
    EXPECT_EQ(section_new("demo_end 33\n" + block("n1", 0, 5, 1) + block("n2", 1, 5, 2)), 2);
    EXPECT_FLOAT_EQ(cfg.demo_end, 33);
    // Oldest first: splines, preload and load for each new section, nothing for the old one.
    EXPECT_EQ(calls, (Ids{"preload:n1", "load:n1", "preload:n2", "load:n2"}));
    EXPECT_EQ(list_ids(), (Ids{"n2", "n1", "old"}));
    // All three run at 2 s, ordered by layer 0, 1, 2.
    EXPECT_EQ(run_at(2), (Ids{"old", "n1", "n2"}));
}

TEST_F(RemoteCommands, NewThatCreatesNothingCallsNoHook) {
    // With no sections created no hook runs, yet the global key still takes effect.
    EXPECT_EQ(section_new("demo_start 2\n"), 0);  // empty section list
    EXPECT_TRUE(calls.empty());
    EXPECT_FLOAT_EQ(cfg.demo_start, 2);
    parse(block("old", 0, 10));
    timeline_rebuild();
    run_at(1);
    calls.clear();
    EXPECT_EQ(section_new("; nothing\n"), 0);
    EXPECT_TRUE(calls.empty());
    // Text that creates nothing leaves the running section going without a restart.
    EXPECT_EQ(run_at(1.1f), (Ids{"old"}));
}

TEST_F(RemoteCommands, UpdateReplacesTheSectionWithItsNewText) {
    parse(block("a", 0, 10) + block("b", 0, 10));
    timeline_rebuild();
    run_at(1);
    calls.clear();
    // The section ends and loads again from its new text, keeps its place in the list and takes
    // layer 5, so it now runs after b.
    section_update("a", block("a", 0, 10, 5));
    EXPECT_NE(std::find(calls.begin(), calls.end(), "end:a"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "load:a"), calls.end());
    EXPECT_EQ(list_ids(), (Ids{"a", "b"}));
    EXPECT_EQ(section_find("a")->layer, 5);
    EXPECT_EQ(run_at(1.1f), (Ids{"b", "a"}));
}

TEST_F(RemoteCommands, SetLayerReordersTheRunList) {
    parse(block("a", 0, 10, 1) + block("b", 0, 10, 2));
    timeline_rebuild();
    EXPECT_EQ(run_at(1), (Ids{"a", "b"}));
    // Raising a to layer 3, above b's 2, puts it last in the run list.
    section_set_layer(3, "a");
    EXPECT_EQ(run_at(1.1f), (Ids{"b", "a"}));
    calls.clear();
    section_set_layer(9, "nobody");  // still rebuilt: every running section restarts
    EXPECT_NE(std::find(calls.begin(), calls.end(), "end:a"), calls.end());
}

TEST_F(RemoteCommands, EngineRepliesCarryTheStateAfterTheCommand) {
    parse(block("a", 0, 10));
    play_state = PLAY_PAUSED;
    fps_average = 30;
    demo_time = 1;
    // Reply fields after OK: fps with six decimals, the numeric play state (4 here, for paused)
    // and the demo time, all taken after the command ran.
    EXPECT_EQ(remote_command("x::section::setEndTime::8::a"), "x::OK::30.000000::4::1.000000::");
    EXPECT_FLOAT_EQ(section_find("a")->end, 8);
    // currentTime sets the demo time, and the same reply already shows 4.5.
    EXPECT_EQ(remote_command("y::command::currentTime::4.5"), "y::OK::30.000000::4::4.500000::");
    EXPECT_EQ(remote_command("z::section::delete::a"), "z::OK::30.000000::4::4.500000::");
    EXPECT_EQ(section_list, nullptr);
}

TEST_F(RemoteCommands, ErrorsInSentTextNameTheRequestAndLine) {
    const struct {
        bool update;
        const char* text;
        const char* error;
    } cases[] = {
        {false, "[image]\nlayer z\n", "Error: Invalid layer (request 'section new', line 2)\n"},
        {false, "no_key 1\n", "Error: Unknown variable (request 'section new', line 1)\n"},
        {false, "[imag]\n", "Error: Unknown section type (request 'section new', line 1)\n  '[imag]': did you mean 'image'?\n"},
        {true, "[image]\nstart 1\nend 0\n", "Error: Invalid duration (request 'section update', line 3)\n"},
    };
    for (const auto& c : cases) {
        capture.err.clear();
        if (c.update) {
            // An update of an unknown id still parses the text, so its errors are reported.
            section_update("nobody", c.text);
        } else {
            section_new(c.text);
        }
        EXPECT_EQ(capture.err, c.error) << c.text;
    }
    // The sections still tell they came from no file.
    EXPECT_EQ(section_list->script_file, "");
}

TEST_F(RemoteCommands, SetByPlaceChangesTheSectionDeclaredThereAtOnce) {
    // Two sections without an id, and one sharing the id of another file's.
    parse("[image]\nstart 0\nend 5\n[image]\nstart 1\nend 6\nlayer 2\n");
    const std::string other = "[image]\nid x\nstart 0\nend 1\n";
    script_parse(other.data(), other.size(), "u.dsq");
    // Place "t.dsq#4" is the file and line of the second "[image]" header; several "key value"
    // pairs separated by commas apply together.
    const std::string reply = remote_command("t::section::set::t.dsq#4::start 7,end 9,layer 3,enabled 0");
    EXPECT_EQ(reply.substr(0, 7), "t::OK::");
    const Section* second = section_find_at(SectionPlace{"t.dsq", 4});
    ASSERT_NE(second, nullptr);
    EXPECT_FLOAT_EQ(second->start, 7);
    EXPECT_FLOAT_EQ(second->end, 9);
    EXPECT_FLOAT_EQ(second->duration, 2);  // start and end together: never negative on the way
    EXPECT_EQ(second->layer, 3);
    EXPECT_EQ(second->enabled, 0);
    const Section* first = section_find_at(SectionPlace{"t.dsq", 1});
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->start, 0);
    EXPECT_EQ(first->enabled, 1);
    EXPECT_EQ(remote_command("t::section::set::t.dsq#2::start 1").substr(0, 8), "t::NOK::");  // no header there
    EXPECT_EQ(remote_command("t::section::set::v.dsq#1::start 1").substr(0, 8), "t::NOK::");
}
