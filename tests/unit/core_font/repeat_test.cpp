// efxRepeat: the run arithmetic frame by frame, and the hooks of a wrapped
// section driven through a type table that records the calls.
#include <gtest/gtest.h>

#include <cmath>

#include "core/capture.h"
#include "core_types/types.h"

namespace {

struct Frame {
    float time;
    bool draw;
    float run_time;
};

// Plays an outer section starting at `start` frame by frame, as the timeline
// does: init once at the first frame, the outer run_time of the previous
// frame passed to each step.
std::vector<Frame> play(RepeatTimer timer, float start, float end, float dt) {
    std::vector<Frame> frames;
    repeat_timer_init(timer, start, start);
    float outer_run_time = 0;
    for (int i = 0;; i++) {
        const float now = start + i * dt;
        if (now >= end) break;
        const RepeatStep s = repeat_timer_step(timer, now, outer_run_time);
        frames.push_back({now, s.draw, s.run_time});
        outer_run_time = now - start;
    }
    return frames;
}

RepeatTimer timer(float period, float length, float local_start) {
    RepeatTimer t;
    t.period = period;
    t.length = length;
    t.local_start = local_start;
    return t;
}

}  // namespace

TEST(RepeatTimer, RunsOfOneSecondEveryTwoSeconds) {
    // Frames at exact binary times: 1/16 s.
    const std::vector<Frame> frames = play(timer(2, 1, 0), 0, 10, 0.0625f);
    for (const Frame& f : frames) {
        const float in_period = std::fmod(f.time, 2.0f);
        // Shown from 0 to 1, 2 to 3, ... 8 to 9 (a run's last frame included).
        EXPECT_EQ(f.draw, in_period <= 1.0f) << "t = " << f.time;
        if (f.draw) {
            // The outer run_time lags one frame behind, except in the outer
            // section's first frame: the first run's local time lags with it,
            // the later runs measure from a lagged start and run 0 to 1.
            const bool first_run = f.time < 2;
            const float expected = first_run && f.time > 0 ? in_period - 0.0625f : in_period;
            EXPECT_FLOAT_EQ(f.run_time, expected) << "t = " << f.time;
        }
    }
}

TEST(RepeatTimer, PeriodShorterThanTheRunCutsEachRun) {
    const std::vector<Frame> frames = play(timer(1, 5, 0), 0, 4, 0.25f);
    std::string pattern;
    for (const Frame& f : frames) pattern += f.draw ? 'x' : '.';
    // 0..1 drawn; 1.25 is past the cut and draws nothing; the next run
    // starts at 1.5, its stop is 2 (start 1 + period 1); and so on.
    EXPECT_EQ(pattern, "xxxxx.xxx.xxx.xx");
}

TEST(RepeatTimer, EachRunStartsAtTheGivenLocalTime) {
    const std::vector<Frame> frames = play(timer(2, 1, 2), 0, 4, 0.5f);
    ASSERT_TRUE(frames[0].draw);
    EXPECT_FLOAT_EQ(frames[0].run_time, 2);
    ASSERT_TRUE(frames[4].draw);  // t = 2, the second run
    EXPECT_FLOAT_EQ(frames[4].run_time, 2);
    EXPECT_FLOAT_EQ(frames[5].run_time, 2.5f);  // t = 2.5: 2 + half a second
}

TEST(RepeatTimer, SeekRealignsInStepsOfTheRunLength) {
    const struct {
        float period, length, now;
        float start;
    } cases[] = {
        {2, 1, 5.5f, 5},    // steps of 1, not of the period 2
        {2, 1, 0.5f, 0},    // inside the first run: unchanged
        {1, 3, 7, 6},       // 0, 3, 6
        {1, 3, 6, 6},       // a run ending exactly now is skipped
        {2, 0.5f, 1000.25f, 1000},
    };
    for (const auto& k : cases) {
        RepeatTimer t = timer(k.period, k.length, 0);
        repeat_timer_init(t, 0, k.now);
        EXPECT_FLOAT_EQ(t.start, k.start) << k.now;
        EXPECT_FLOAT_EQ(t.end, k.start + k.length) << k.now;
        EXPECT_FALSE(t.active);
    }
}

TEST(RepeatTimer, DegenerateRunLengthsDoNotHang) {
    RepeatTimer t = timer(1, 0, 0);
    repeat_timer_init(t, 3, 1e6f);
    EXPECT_FLOAT_EQ(t.start, 3);  // a run length of 0 never moves the runs
    t = timer(1, -2, 0);
    repeat_timer_init(t, 3, 1e6f);
    EXPECT_FLOAT_EQ(t.start, 3);
    t = timer(1, 1e-7f, 0);  // too small to move a float start one step
    repeat_timer_init(t, 0, 5000);
    EXPECT_LE(t.start, 5000.0f);
    EXPECT_NEAR(t.start, 5000.0f, 0.001f);
}

// ---------------------------------------------------------------------------
// Hooks
// ---------------------------------------------------------------------------

namespace {

std::vector<std::string> calls;
void record(const char* what) {
    calls.push_back(std::string(what) + "@" + std::to_string(static_cast<int>(std::lround(current_section->run_time * 10))));
}
void w_load() { calls.push_back("load p" + std::to_string(current_section->param_count) + " s" +
                                std::to_string(current_section->string_count)); }
void w_init() { record("init"); }
void w_exec() { record("exec"); }
void w_end() { calls.push_back("end"); }
void none() {}

SectionType table[SECTION_TYPE_COUNT];

struct RepeatHooks : ::testing::Test {
    LogCapture capture;
    Config saved = cfg;
    Section outer;
    void SetUp() override {
        engine_types_register();
        for (int i = 0; i < SECTION_TYPE_COUNT; i++) table[i] = SectionTypeTable[i];
        table[22] = {"image", none, w_load, w_init, w_exec, w_end};
        section_types = table;
        calls.clear();
        cfg.debug = 1;
        outer.type = SECTION_EFX_REPEAT;
        outer.start = 10;
        outer.end = 20;
        outer.duration = 10;
        outer.layer = 3;
    }
    void TearDown() override {
        section_types = SectionTypeTable;
        cfg = saved;
    }
    void set(std::initializer_list<float> params, std::initializer_list<const char*> strings) {
        outer.param_count = 0;
        for (float p : params) outer.params[outer.param_count++] = p;
        outer.string_count = 0;
        for (const char* s : strings) outer.strings[outer.string_count++] = s;
    }
    Section& wrapped() { return static_cast<RepeatState*>(outer.type_state.get())->wrapped; }
    void frame(float t) {
        demo_time = t;
        section_call(&outer, HOOK_EXEC);
        outer.run_time = demo_time - outer.start;
    }
};

}  // namespace

TEST_F(RepeatHooks, LoadFillsTheWrappedSectionAndLeavesItCurrent) {
    set({2, 1, 0.5f, 7, 8}, {"IMAGE", "a.tga", "b.tga"});
    outer.blend_enabled = 1;
    outer.blend_src = 0x302;
    outer.spline_count = 1;
    outer.spline_files[0] = "move.spl";
    outer.spline_durations[0] = 10;
    section_load(&outer);
    Section& w = wrapped();
    EXPECT_EQ(current_section, &w);
    EXPECT_EQ(calls, std::vector<std::string>{"load p2 s2"});
    EXPECT_EQ(w.type, 22);
    EXPECT_FLOAT_EQ(w.start, 10);
    EXPECT_FLOAT_EQ(w.duration, 1);
    EXPECT_FLOAT_EQ(w.end, 11);
    EXPECT_FLOAT_EQ(w.run_time, 0.5f);
    EXPECT_EQ(w.layer, 3);
    EXPECT_EQ(w.blend_enabled, 1);
    EXPECT_EQ(w.blend_src, 0x302);
    EXPECT_FLOAT_EQ(w.params[0], 7);
    EXPECT_FLOAT_EQ(w.params[1], 8);
    EXPECT_EQ(w.strings[0], "a.tga");
    EXPECT_EQ(w.strings[1], "b.tga");
    EXPECT_EQ(w.spline_count, 1);
    EXPECT_EQ(w.spline_files[0], "move.spl");
    EXPECT_FLOAT_EQ(w.spline_durations[0], 10);
    EXPECT_TRUE(w.id.empty());
    EXPECT_TRUE(capture.err.empty()) << capture.err;
}

TEST_F(RepeatHooks, RunsInitOncePerRunAndEndOnlyWithTheOuterSection) {
    set({1, 0.5f, 0}, {"image"});
    section_load(&outer);
    calls.clear();
    demo_time = 10;
    outer.run_time = 0;
    section_call(&outer, HOOK_INIT);
    for (float t : {10.0f, 10.25f, 10.5f, 10.75f, 11.0f, 11.25f}) frame(t);
    section_call(&outer, HOOK_END);
    EXPECT_EQ(current_section, &wrapped());
    // Local times lag one frame (the outer run_time is the previous frame's);
    // 10.75 is past the first run and draws nothing.
    const std::vector<std::string> expected = {"init@0", "exec@0", "exec@0", "exec@3",  // 10 to 10.5
                                               "init@0", "exec@0", "exec@3", "end"};   // 11 to 11.25
    EXPECT_EQ(calls, expected);
}

TEST_F(RepeatHooks, MessagesForShortCountsAndAnUnknownType) {
    const struct {
        std::initializer_list<float> params;
        std::initializer_list<const char*> strings;
        const char* message;
    } cases[] = {
        {{1, 1}, {"image"}, "3 float(s) needed"},
        {{1, 1, 0}, {}, "1 string(s) needed"},
        {{1, 1, 0}, {"imagez"}, "unknown section 'imagez'"},
    };
    for (const auto& k : cases) {
        capture.err.clear();
        calls.clear();
        outer.type_state.reset();
        set(k.params, k.strings);
        section_load(&outer);
        EXPECT_NE(capture.err.find(k.message), std::string::npos) << capture.err;
        EXPECT_EQ(capture.fatal_count, 0);  // debug mode carries on
    }
    // Debug mode: the unknown wrapped type is played without any hook call.
    calls.clear();
    demo_time = 10;
    section_call(&outer, HOOK_INIT);
    frame(10);
    frame(10.5f);
    section_call(&outer, HOOK_END);
    EXPECT_TRUE(calls.empty());
}

TEST_F(RepeatHooks, ShortCountsAreFatalOutsideDebugMode) {
    cfg.debug = 0;
    set({1}, {"image"});
    section_load(&outer);
    EXPECT_EQ(capture.fatal_count, 1);
    EXPECT_NE(capture.err.find("Error: "), std::string::npos) << capture.err;
}

TEST(LoadingProgress, FractionOfTheLoaderSteps) {
    EXPECT_FLOAT_EQ(loading_progress(0, 40, 10), 0);
    EXPECT_FLOAT_EQ(loading_progress(1, 40, 10), 1.0f / 50);
    EXPECT_FLOAT_EQ(loading_progress(40, 40, 10), 0.8f);
    EXPECT_FLOAT_EQ(loading_progress(50, 40, 10), 1);
    EXPECT_FLOAT_EQ(loading_progress(3, 0, 0), 0);  // no steps: no division by zero
}

// Landing runs on the beat in a recording: a run as long as its period still
// shows its last moment on the next beat's frame, the frame after is blank and
// the next run starts a frame later still; a run shorter than the period by a
// little more than a frame (0.45 s of 0.5 s) starts on every beat's frame (the
// first frame at or after the beat) at the usual recording rates.
TEST(RepeatTimer, RunsShorterThanThePeriodStartOnTheBeatFrames) {
    for (int fps : {25, 30, 60}) {
        for (float length : {0.45f, 0.5f}) {
            RepeatTimer t = timer(0.5f, length, 0);
            repeat_timer_init(t, 8, 8);
            int beat_frames = 0, beats_begun = 0, beats_late = 0;
            float outer_run_time = 0;
            for (int k = 0; k < 16 * fps; k++) {
                const float now = static_cast<float>(8.0 + static_cast<double>(k) / fps);
                const RepeatStep s = repeat_timer_step(t, now, outer_run_time);
                outer_run_time = now - 8;
                // A beat's frame: the first at or after a multiple of 0.5 s.
                if ((2 * k) / fps * fps <= 2 * k - 2) continue;
                beat_frames++;
                beats_begun += s.begin && s.draw;
                beats_late += s.draw && !s.begin;
            }
            SCOPED_TRACE(testing::Message() << fps << " fps, run " << length);
            EXPECT_EQ(beat_frames, 32);
            if (length < 0.5f) {
                EXPECT_EQ(beats_begun, 32);
            } else {
                EXPECT_EQ(beats_begun, 1);  // only the first
                if (fps != 25) EXPECT_EQ(beats_late, 31);  // the old run's last frame
            }
        }
    }
}
