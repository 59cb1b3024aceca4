// Demo control keys through event_dispatch with made-up SDL events: toggles,
// playback operations, held keys, and what the keys do while loading.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "core/capture.h"
#include "gfx/gfx.h"

namespace {

// These count calls to the init and end hooks of every section type.
int inits = 0, ends = 0;
void count_init() { inits++; }
void count_end() { ends++; }
void none() {}
SectionType table[SECTION_TYPE_COUNT];

struct Control : ::testing::Test {
    LogCapture capture;
    Config saved = cfg;
    void SetUp() override {
        for (int i = 0; i < SECTION_TYPE_COUNT; i++) table[i] = {SectionTypeTable[i].name, none, none, count_init, none, count_end};
        section_types = table;
        section_list_clear();
        cfg.debug = 1;
        cfg.sound = 0;
        cfg.fps = cfg.timing = 0;
        cfg.demo_start = 0;
        cfg.demo_end = 20;
        timeline_reset();
        play_state = PLAY_PLAYING;
        inits = ends = 0;
        // keys_down is global, so a key left down by an earlier test would otherwise still read as
        // held.
        for (bool& k : keys_down) k = false;
    }
    void TearDown() override {
        section_types = SectionTypeTable;
        section_list_clear();
        cfg = saved;
        // Some tests set quit_requested through Escape or a window close, so it is cleared for the
        // next test.
        quit_requested = false;
    }
    // Sends one made-up key event straight to event_dispatch. repeat marks it as an auto-repeat of
    // a key already down.
    static void key(int code, bool down, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = static_cast<SDL_Scancode>(code);
        e.key.repeat = repeat ? 1 : 0;
        event_dispatch(e);
    }
    static void press(int code) {
        key(code, true);
        key(code, false);
    }
    // A running section from 0 to 10, started by the timeline.
    void running_section() {
        const char text[] = "[image]\nstart 0\nend 10\n";
        script_parse(text, sizeof text - 1, "t.dsq");
        // Rebuild, then one step at time 0, starts the 0 to 10 section, so init has run exactly
        // once.
        timeline_rebuild();
        timeline_step();
        ASSERT_EQ(inits, 1);
    }
};

}  // namespace

TEST_F(Control, OverlayToggles) {
    // "f" shows the small overlay. "t" swaps it for the full one and hides both on a second press.
    // "f" with the full overlay on swaps back.
    press(key_letter('f'));
    EXPECT_EQ(cfg.fps, 1);
    press(key_letter('t'));  // the small overlay goes, the full one shows
    EXPECT_EQ(cfg.fps, 0);
    EXPECT_EQ(cfg.timing, 1);
    press(key_letter('t'));  // both hidden
    EXPECT_EQ(cfg.fps, 0);
    EXPECT_EQ(cfg.timing, 0);
    cfg.timing = 1;
    press(key_letter('f'));
    EXPECT_EQ(cfg.fps, 1);
    EXPECT_EQ(cfg.timing, 0);
}

TEST_F(Control, SpacePausesAndResumesRestartingRunningSections) {
    running_section();
    demo_time = 7.5f;
    time_step = 0.02f;
    press(KEY_SPACE);
    EXPECT_EQ(play_state, PLAY_PAUSED);
    EXPECT_EQ(time_step, 0);
    EXPECT_EQ(ends, 0);  // the paused frames rebuild; pausing itself does not
    press(KEY_SPACE);
    EXPECT_EQ(play_state, PLAY_PLAYING);
    EXPECT_EQ(ends, 1);  // resume: end, then init again at 7.5 s
    timeline_step();
    EXPECT_EQ(inits, 2);
    ASSERT_NE(run_list, nullptr);
    // The section restarted at 0 and demo_time is 7.5, so its run time is the whole 7.5 s.
    EXPECT_FLOAT_EQ(run_list->run_time, 7.5f);
}

TEST_F(Control, RewindAndForwardLastWhileHeld) {
    const struct {
        // The play states are bit flags: holding F2 or F3 ORs REWIND or FORWARD into the state,
        // and releasing clears only that flag.
        int start_state, key, held, released;
    } cases[] = {
        {PLAY_PLAYING, KEY_F2, PLAY_REWIND, PLAY_PLAYING},
        {PLAY_PLAYING, KEY_F3, PLAY_FORWARD, PLAY_PLAYING},
        {PLAY_PAUSED, KEY_F2, PLAY_PAUSED | PLAY_REWIND, PLAY_PAUSED},
        {PLAY_PAUSED, KEY_F3, PLAY_PAUSED | PLAY_FORWARD, PLAY_PAUSED},
    };
    for (const auto& c : cases) {
        play_state = c.start_state;
        key(c.key, true);
        EXPECT_EQ(play_state, c.held);
        EXPECT_TRUE(keys_down[c.key]);
        key(c.key, false);
        EXPECT_EQ(play_state, c.released);
        EXPECT_FALSE(keys_down[c.key]);
    }
    play_state = PLAY_PAUSED;
    key(KEY_F2, true);
    EXPECT_STREQ(hud_state_name(play_state), "paused - RW");
    key(KEY_F2, false);
    // Space while rewinding from play: the state is not 2, so it plays.
    play_state = PLAY_REWIND;
    press(KEY_SPACE);
    EXPECT_EQ(play_state, PLAY_PLAYING);
}

TEST_F(Control, RestartGoesBackToTheStart) {
    running_section();
    cfg.demo_start = 2;
    demo_time = 9;
    frame_count = 50;
    play_state = PLAY_PAUSED;
    // F1 works even while paused: it plays from demo_start, zeroes frame_count and ends the
    // running section once.
    press(KEY_F1);
    EXPECT_EQ(play_state, PLAY_PLAYING);
    EXPECT_FLOAT_EQ(demo_time, 2);
    EXPECT_EQ(frame_count, 0u);
    EXPECT_EQ(ends, 1);
}

TEST_F(Control, ReturnPrintsTheTime) {
    demo_time = 12.5f;
    testing::internal::CaptureStdout();
    press(KEY_RETURN);
    // The time is printed with printf's default six decimals.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "12.500000\n");
}

TEST_F(Control, OutsideDebugModeOnlyEscapeScreenshotAndCloseAct) {
    cfg.debug = 0;
    // None of these keys print or toggle anything outside debug mode.
    for (int k : {int(KEY_SPACE), int(KEY_F1), int(KEY_RETURN), key_letter('f'), key_letter('t')}) {
        testing::internal::CaptureStdout();
        press(k);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
    key(KEY_F2, true);
    EXPECT_EQ(play_state, PLAY_PLAYING);
    key(KEY_F2, false);  // demo_play while playing changes nothing
    EXPECT_EQ(play_state, PLAY_PLAYING);
    EXPECT_EQ(cfg.fps, 0);
    EXPECT_EQ(cfg.timing, 0);
    EXPECT_FALSE(quit_requested);
    // Escape quits on the key going down; no release is needed.
    key(KEY_ESCAPE, true);
    EXPECT_TRUE(quit_requested);
}

TEST_F(Control, HeldKeysAreRecordedExceptEscapeAndScreenshot) {
    cfg.debug = 0;
    for (int k : {key_letter('q'), key_letter('a'), key_digit('1'), key_digit('0'), int(KEY_LALT), int(KEY_F1)}) {
        key(k, true);
        EXPECT_TRUE(keys_down[k]) << k;
        EXPECT_TRUE(key_held(k));
        key(k, false);
        EXPECT_FALSE(keys_down[k]) << k;
    }
    key(KEY_ESCAPE, true);
    // Escape is handled at once and never recorded as held.
    EXPECT_FALSE(keys_down[KEY_ESCAPE]);
    EXPECT_EQ(key_letter('z'), SDL_SCANCODE_Z);
    EXPECT_EQ(key_digit('9'), SDL_SCANCODE_9);
    // key_held returns false for an index outside 0 to KEY_COUNT - 1.
    EXPECT_FALSE(key_held(-1));
    EXPECT_FALSE(key_held(KEY_COUNT));
}

TEST_F(Control, KeyRepeatDoesNotToggleAgain) {
    key(key_letter('f'), true);
    key(key_letter('f'), true, true);
    key(key_letter('f'), false);
    // The repeat event is ignored, so "f" toggled only once.
    EXPECT_EQ(cfg.fps, 1);
}

TEST_F(Control, PlaybackKeysWaitUntilLoadingIsOver) {
    play_state = PLAY_LOADING;
    for (int k : {KEY_SPACE, KEY_F1, KEY_F2, KEY_F3}) {
        key(k, true);
        // While loading, the playback keys leave the state alone and neither end nor start any
        // section.
        EXPECT_EQ(play_state, PLAY_LOADING) << k;
        key(k, false);
        EXPECT_EQ(play_state, PLAY_LOADING) << k;
    }
    EXPECT_EQ(ends + inits, 0);
    press(key_letter('f'));  // the overlay keys still work
    EXPECT_EQ(cfg.fps, 1);
}

TEST_F(Control, WindowCloseQuits) {
    SDL_Event e{};
    e.type = SDL_QUIT;
    // SDL_QUIT, sent when the window is closed, sets the same flag as Escape.
    event_dispatch(e);
    EXPECT_TRUE(quit_requested);
}
