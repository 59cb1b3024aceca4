// The loader's played window and queue order, and the timeline's ordering
// rules, driven through a type table whose hooks record what ran.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "capture.h"
#include "recording_types.h"
#include "scene3d/particles.h"

namespace {

std::vector<std::string>& calls = RecordingTypes::calls;

struct TimelineTest : ::testing::Test {
    LogCapture capture;
    RecordingTypes types{false};
    Config saved = cfg;
    void SetUp() override {
        section_list_clear();
        calls.clear();
        cfg.sound = 0;
        cfg.debug = 0;
        cfg.slave = 0;
        cfg.demo_start = 0;
        cfg.demo_end = 20;
    }
    void TearDown() override {
        section_list_clear();
        cfg = saved;
    }
    void parse(const std::string& text) { script_parse(text.data(), text.size(), "t.dsq"); }
    // A section block of type image with an id.
    static std::string block(const char* id, float start, float end, int layer = 0, const char* extra = "") {
        char buf[256];
        snprintf(buf, sizeof buf, "[image]\nid %s\nstart %g\nend %g\nlayer %d\n%s", id, start, end, layer, extra);
        return buf;
    }
    void load() {
        timeline_reset();
        loader_run();
    }
    std::vector<std::string> queue_ids() const {
        std::vector<std::string> ids;
        for (Section* s = ready_queue; s; s = s->queue_next) ids.push_back(s->id);
        return ids;
    }
    void frame(float t) {
        demo_time = t;
        timeline_step();
        timeline_exec();
    }
};

using Ids = std::vector<std::string>;

}  // namespace

TEST_F(TimelineTest, PlayedWindowDecidesWhatLoads) {
    struct Case {
        int slave;
        float demo_start, demo_end;
        Ids loaded;
    } cases[] = {
        {0, 10, 20, {"c"}},              // 0-10 ends at the start; 20-30 starts at the end
        {0, 10, 0, {"c", "b"}},          // no end: everything ending after the start
        {1, 10, 20, {"a", "c", "b"}},    // slave mode loads everything
    };
    for (const Case& c : cases) {
        section_list_clear();
        calls.clear();
        cfg.slave = c.slave;
        cfg.demo_start = c.demo_start;
        cfg.demo_end = c.demo_end;
        parse("[loading]\nid L\nstart 100\nend 101\n" + block("a", 0, 10) + block("b", 20, 30) + block("c", 19, 25));
        load();
        Ids loads;
        for (const std::string& call : calls)
            if (call.rfind("load:", 0) == 0 && call != "load:L") loads.push_back(call.substr(5));
        EXPECT_EQ(loads, c.loaded) << "slave " << c.slave << " window " << c.demo_start << "-" << c.demo_end;
    }
}

TEST_F(TimelineTest, LoaderRunsTheLoadingScreenThenPreloadsThenLoadsInStartOrder) {
    parse("[loading]\nid old\nstart 50\nend 51\n");
    parse("[loading]\nid L\nstart 50\nend 51\n" + block("late", 5, 6) + block("first", 1, 2) + block("tieA", 3, 4) +
          block("tieB", 3, 4));
    cfg.demo_end = 20;
    load();
    // The most recently parsed loading section draws; equal starts keep parse order.
    EXPECT_EQ(queue_ids(), (Ids{"first", "tieA", "tieB", "late"}));
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0], "preload");
    EXPECT_EQ(calls[1], "load:L");
    EXPECT_EQ(calls[2], "init:L");
    EXPECT_EQ(calls[3], "exec:L");
    EXPECT_EQ(load_preload_total, SECTION_TYPE_COUNT - 1);
    EXPECT_EQ(load_section_total, 4);
    EXPECT_EQ(load_done, SECTION_TYPE_COUNT - 1 + 4);
    int preloads = 0;
    for (const std::string& c : calls) preloads += c == "preload";
    EXPECT_EQ(preloads, SECTION_TYPE_COUNT);  // the loading type's own, then every other type
    EXPECT_EQ(calls.back(), "end:L");
    // The last step always redraws the loading screen: the bar ends full.
    EXPECT_EQ(calls[calls.size() - 2], "exec:L");
}

TEST(LoadingRedraw, AtMostSixtyTimesASecondAndAlwaysAtTheEnd) {
    const struct {
        double now, last;
        bool last_step, due;
    } cases[] = {
        {10.0, 10.0, false, false},
        {10.016, 10.0, false, false},
        {10.0 + 1.0 / 60.0, 10.0, false, true},
        {10.5, 10.0, false, true},
        {10.001, 10.0, true, true},  // the last step
        {9.0, 10.0, false, true},    // a clock that went back
    };
    for (const auto& c : cases) {
        EXPECT_EQ(loading_redraw_due(c.now, c.last, c.last_step), c.due) << c.now << " " << c.last << " " << c.last_step;
    }
}

TEST_F(TimelineTest, SameLayerAndStartTheLaterParsedRunsFirst) {
    parse("[loading]\nid L\nstart 50\nend 51\n" + block("one", 0, 5, 1) + block("two", 0, 5, 1) +
          block("under", 0, 5, 0));
    load();
    calls.clear();
    frame(0.5f);
    EXPECT_EQ(calls, (Ids{"init:one", "init:two", "init:under", "exec:under", "exec:two", "exec:one"}));
}

TEST_F(TimelineTest, SectionsEndStartAndSkipByTime) {
    parse("[loading]\nid L\nstart 50\nend 51\n" + block("blink", 1.01f, 1.02f) + block("off", 0, 2, 0, "enabled 0\n") +
          block("late", 1.5f, 3));
    load();
    calls.clear();
    frame(1.0f);
    frame(1.04f);  // "blink" fell between two frames: never started
    frame(2.0f);   // "off" ends, "late" starts
    EXPECT_EQ(calls, (Ids{"init:off", "end:off", "init:late", "exec:late"}));
    // run_time is written after exec.
    EXPECT_FLOAT_EQ(ready_queue == nullptr ? run_list->run_time : -1, 0.5f);
}

TEST_F(TimelineTest, PauseRebuildsAndRestartsEveryRunningSection) {
    parse("[loading]\nid L\nstart 50\nend 51\n" + block("a", 0, 10) + block("b", 5, 9) + block("c", 8, 9));
    load();
    frame(0);
    frame(7.5f);
    calls.clear();
    demo_pause();
    timeline_rebuild();
    EXPECT_EQ(play_state, PLAY_PAUSED);
    EXPECT_EQ(time_step, 0.0f);
    frame(7.5f);
    EXPECT_EQ(calls, (Ids{"end:b", "end:a", "init:a", "init:b", "exec:b", "exec:a"}));
    EXPECT_EQ(queue_ids(), (Ids{"c"}));
}

TEST_F(TimelineTest, ClockAdvancesByTheRecordStepAndAveragesFps) {
    cfg.record = 1;
    cfg.record_fps = 25;
    timeline_reset();
    for (int i = 0; i < 10; i++) time_advance();
    EXPECT_NEAR(demo_time, 0.4f, 1e-5);
    EXPECT_FLOAT_EQ(frame_duration, 0.04f);
    EXPECT_EQ(frame_count, 10u);
    EXPECT_NEAR(fps_average, 25.0f, 0.01f);  // 8 frames made 0.32 s > 0.3 s
    cfg.record = 0;
}

// A recording lands every section on the first frame whose exact time
// k / fps is at or past its start, over a ten-minute render, at the usual
// frame rates (a clock summed in single precision started the section due at
// 1.5 s on frame 46 of a 30 fps recording instead of 45).
TEST_F(TimelineTest, RecordedSectionsStartOnTheirExactFrame) {
    const int starts_ms[] = {1500, 1000, 2040, 33333, 59999, 60000, 99960, 123400, 250125, 333333,
                             480000, 599500, 599999};
    for (int fps : {25, 30, 60}) {
        section_list_clear();
        calls.clear();
        std::string text;
        for (int ms : starts_ms) {
            char id[16];
            snprintf(id, sizeof id, "%d", ms);
            text += block(id, ms / 1000.0f, ms / 1000.0f + 0.5f);
        }
        parse(text);
        cfg.record = 1;
        cfg.record_fps = static_cast<float>(fps);
        cfg.demo_end = 0;
        load();
        std::map<std::string, unsigned> started;  // section id -> frame of its init
        for (int k = 0; k <= 600 * fps; k++) {
            calls.clear();
            timeline_step();
            for (const std::string& c : calls)
                if (c.rfind("init:", 0) == 0) started[c.substr(5)] = frame_count;
            time_advance();
        }
        for (int ms : starts_ms) {
            unsigned expected = static_cast<unsigned>((static_cast<long long>(ms) * fps + 999) / 1000);
            EXPECT_EQ(started[std::to_string(ms)], expected) << ms << " ms at " << fps << " fps";
        }
        EXPECT_FLOAT_EQ(time_step, 1.0f / fps);
        EXPECT_EQ(demo_time, static_cast<float>(600.0 + 1.0 / fps));
    }
    cfg.record = 0;
}

// A jump of the clock while recording (restart, debug seek) counts the next
// frames from where it was moved to.
TEST_F(TimelineTest, RecordingClockFollowsAJump) {
    cfg.record = 1;
    cfg.record_fps = 30;
    timeline_reset();
    for (int i = 0; i < 45; i++) time_advance();
    EXPECT_EQ(demo_time, 1.5f);
    demo_time = 10.0f;
    for (int i = 0; i < 3; i++) time_advance();
    EXPECT_EQ(demo_time, static_cast<float>(10.1));
    cfg.record = 0;
}

// With sub-frames every sub-frame is a frame of its own: the clock visits
// k / fps + j * shutter / (K * fps) for each frame k and sub-frame j, the time
// step is what it moved, and the sub-frame index follows the clock.
TEST_F(TimelineTest, SubFramesSpreadOverTheShutterOfEachFrame) {
    struct Case {
        int subframes;
        float shutter;
    };
    for (const Case c : {Case{4, 0.5f}, Case{3, 1.0f}, Case{2, 0.25f}}) {
        cfg.record = 1;
        cfg.record_fps = 10;
        cfg.record_subframes = c.subframes;
        cfg.record_shutter = c.shutter;
        timeline_reset();
        double previous = 0;
        for (int n = 0; n < 5 * c.subframes; n++) {
            const int k = n / c.subframes, j = n % c.subframes;
            const double want = (k + j * static_cast<double>(c.shutter) / c.subframes) / 10.0;
            EXPECT_EQ(demo_time, static_cast<float>(want)) << c.subframes << " sub-frames, sub-frame " << n;
            EXPECT_EQ(record_subframe(), j) << n;
            if (n > 0) EXPECT_NEAR(time_step, want - previous, 1e-6) << n;
            previous = want;
            time_advance();
        }
    }
    EXPECT_DOUBLE_EQ(record_frame_time(2.0, 7, 25.0, 1, 0.5), 2.0 + 7 / 25.0);
    EXPECT_DOUBLE_EQ(record_frame_time(2.0, 7, 25.0, 4, 0.5), 2.0 + (1 + 3 * 0.5 / 4) / 25.0);
    cfg.record_subframes = 1;
    cfg.record_shutter = 1;
    cfg.record = 0;
}

namespace {

std::vector<std::string> types_built() {
    std::vector<std::string> names;
    std::ifstream in(VANTOR_TYPES_BUILT);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        names.push_back(line);
    }
    return names;
}

}  // namespace

TEST(SectionTypes, TableHasFortyOneTypesInOrder) {
    // The first 41 indices are fixed (scripts and the remote protocol know
    // them); new types come after.
    const char* names[] = {
        "loading", "efxRepeat", "efxAccum", "efxBlackWhite", "efxBoxBlur", "efxColor", "efxDeform",
        "efxFader", "efxFog", "efxGlow", "efxHighPassFilter", "efxInverse", "efxMotionBlur",
        "efxMotionBlurAccum", "efxRadialBlur", "efxRadialGlow", "efxRenderMesh", "efxRenderMesh2",
        "efxSwirl", "efxViewport", "background", "camera", "image", "image2D", "imageMatrix", "imagePart",
        "light", "macroBox", "objectMorph", "objectShader", "objectShader2", "paintex", "particleMatrix2",
        "particleTex", "pathway", "ray", "sound", "saveBuffer", "renderBuffer", "glslshaderbind",
        "glslshaderunbind"};
    engine_types_register();
    ASSERT_GE(SECTION_TYPE_COUNT, 41);
    for (int i = 0; i < 41; i++) {
        EXPECT_STREQ(SectionTypeTable[i].name, names[i]);
        EXPECT_EQ(section_type_find(names[i]), i);
    }
    for (int i = 0; i < SECTION_TYPE_COUNT; i++) EXPECT_EQ(section_type_find(SECTION_TYPE_NAMES[i]), i);
    // The descriptors the build found (generated types_built.txt, one name a
    // line) all reach the engine's table with their hooks and their shape as
    // the pure base copied it; every other type is still a placeholder.
    const std::vector<std::string> built = types_built();
    ASSERT_FALSE(built.empty());
    for (const std::string& name : built) ASSERT_GE(section_type_find(name.c_str()), 0) << name << " is no type name";
    for (int i = 0; i < SECTION_TYPE_COUNT; i++) {
        const bool listed = std::find(built.begin(), built.end(), SECTION_TYPE_NAMES[i]) != built.end();
        EXPECT_EQ(section_type_is_placeholder(i), !listed)
            << SECTION_TYPE_NAMES[i]
            << (listed ? " has a descriptor that is not linked into the engine"
                       : " has hooks but the build found no descriptor for it");
        const SectionShape& linked = SectionTypeTable[i].shape;
        const SectionShape& copied = SECTION_TYPE_SHAPES[i];
        EXPECT_EQ(linked.only_with, copied.only_with) << SECTION_TYPE_NAMES[i];
        for (int r = 0; r < SHAPE_RULES_MAX && listed; r++) {
            const ShapeRule &a = linked.rules[r], &b = copied.rules[r];
            EXPECT_TRUE(a.counts == b.counts && a.min == b.min && a.max == b.max && a.also == b.also)
                << SECTION_TYPE_NAMES[i] << " rule " << r;
            EXPECT_STREQ(a.message ? a.message : "", b.message ? b.message : "") << SECTION_TYPE_NAMES[i];
        }
    }
    EXPECT_EQ(section_type_find("IMAGE"), 22);
    EXPECT_EQ(section_type_find("imagex"), -1);
}

TEST(SectionTypes, AlphaReferenceMovesLinearly) {
    Section s;
    s.alpha_from = 0;
    s.alpha_to = 1;
    s.duration = 4;
    s.run_time = 2;
    EXPECT_FLOAT_EQ(section_alpha_ref(s), 0.5f);
    s.duration = 0;  // no division by zero
    EXPECT_FLOAT_EQ(section_alpha_ref(s), 1.0f);
}

TEST_F(TimelineTest, PlaceholderTypeIsReportedOnceAtLoadAndPlaysAsNothing) {
    const int ray = section_type_find("ray"), camera = section_type_find("camera");
    types.table[ray] = SectionType{SectionTypeTable[ray].name};
    types.table[camera] = SectionType{SectionTypeTable[camera].name};
    cfg.debug = 1;
    parse("[loading]\nstart 0\nend 20\n" + block("a", 0, 5) +
          "[ray]\nid r1\nstart 0\nend 5\n[ray]\nid r2\nstart 1\nend 5\n[camera]\nid c\nstart 0\nend 5\n"
          "[ray]\nid late\nstart 30\nend 40\n");
    load();
    auto count = [&](const std::string& text) {
        int n = 0;
        for (size_t at = capture.err.find(text); at != std::string::npos; at = capture.err.find(text, at + 1)) n++;
        return n;
    };
    EXPECT_EQ(count("ray: section type not available in this build"), 1) << capture.err;
    EXPECT_EQ(count("camera: section type not available in this build"), 1) << capture.err;
    EXPECT_EQ(count("not available"), 2) << capture.err;
    // The sections stay in the timeline and run without hooks.
    calls.clear();
    frame(2);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "exec:a"), calls.end());
    for (const std::string& call : calls) {
        const std::string id = call.substr(call.find(':') + 1);
        EXPECT_TRUE(id != "r1" && id != "r2" && id != "c") << call;
    }
    int running = 0;
    for (const Section* r = run_list; r; r = r->run_next) running++;
    EXPECT_EQ(running, 5);
    // A second load reports again: nothing is remembered between loads.
    capture.err.clear();
    load();
    EXPECT_EQ(count("not available"), 2) << capture.err;
}

TEST_F(TimelineTest, SectionsRememberTheirScriptAndHeaderLine) {
    parse("fps 0\n\n" + block("a", 0, 5) + "; note\n" + block("b", 1, 5));
    ASSERT_NE(section_list, nullptr);
    const Section* b = section_list;
    const Section* a = b->next;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->id, "a");
    EXPECT_EQ(a->script_file, "t.dsq");
    EXPECT_EQ(a->script_line, 3);
    EXPECT_EQ(b->script_line, 9);
}

TEST_F(TimelineTest, ErrorsWhileLoadingSayWhichSectionAndWhere) {
    cfg.debug = 1;
    const int image = section_type_find("image");
    types.table[image].preload = [] { log_error("preload failed"); };
    types.table[image].load = [] { log_error("load failed"); };
    parse("[loading]\nid L\nstart 100\nend 101\n"
          "; the image section\n"
          "[image]\nid a\nstart 0\nend 5\nlayer 2\nspline missing.spl\n");
    load();
    const std::string where = "  in section image (layer 2, 0.000000 -> 5.000000), 't.dsq' line 6\n";
    // A preload hook works for its whole type: no section is named.
    EXPECT_NE(capture.err.find("Error: preload failed\nError: "), std::string::npos) << capture.err;
    EXPECT_NE(capture.err.find("Error: Error loading 'missing.spl'\n" + where), std::string::npos) << capture.err;
    EXPECT_NE(capture.err.find("Error: load failed\n" + where), std::string::npos) << capture.err;
    EXPECT_EQ(section_error_context, nullptr);
    capture.err.clear();
    log_error("after loading");
    EXPECT_EQ(capture.err, "Error: after loading\n");
}

TEST_F(TimelineTest, LoadingScreenIsNotRedrawnAfterEveryStep) {
    std::string text = "[loading]\nid L\nstart 100\nend 101\n";
    for (int i = 0; i < 3000; i++) text += block(("s" + std::to_string(i)).c_str(), 1, 2);
    parse(text);
    const double began = clock_now();
    load();
    const double seconds = clock_now() - began;
    EXPECT_EQ(load_done, 3040);
    size_t redraws = 0;
    for (const std::string& c : calls) redraws += c == "exec:L";
    // The first draw, one per 1/60 s at the most, and the last step's.
    EXPECT_LE(static_cast<double>(redraws), 2 + seconds * 60 + 1) << seconds << " s";
    EXPECT_EQ(calls[calls.size() - 2], "exec:L");
}

// The reset seeds the engine's random generator again: every run draws the
// same numbers.
TEST(TimelineReset, SeedsRandMwcAgain) {
    timeline_reset();
    const uint32_t first = rand_mwc();
    for (int i = 0; i < 10; ++i) rand_mwc();
    timeline_reset();
    EXPECT_EQ(rand_mwc(), first);
    EXPECT_EQ(first, 1724332705u);
}
