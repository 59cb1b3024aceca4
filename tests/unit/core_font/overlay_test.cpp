// The play-state captions and the exact text of both overlays.
#include <gtest/gtest.h>

#include "engine/core.h"
#include "engine/overlay.h"

// The table lists the three play captions first and then the three paused ones, each in the order
// plain, rewind, forward.
TEST(Overlay, CaptionTableInOrder) {
    const char* expected[6] = {"play", "play - RW", "play - FF", "paused", "paused - RW", "paused - FF"};
    for (int i = 0; i < 6; i++) EXPECT_STREQ(HUD_STATE_NAMES[i], expected[i]) << i;
}

// When both rewind and forward are set, the rewind caption is chosen. PLAY_LOADING maps to the
// plain play caption.
TEST(Overlay, CaptionFollowsThePausedRewindAndForwardBits) {
    const struct {
        int state;
        const char* caption;
    } cases[] = {
        {PLAY_PLAYING, "play"},         {PLAY_REWIND, "play - RW"},   {PLAY_FORWARD, "play - FF"},
        {PLAY_PAUSED, "paused"},        {PLAY_PAUSED | PLAY_REWIND, "paused - RW"},
        {PLAY_PAUSED | PLAY_FORWARD, "paused - FF"},
        {PLAY_REWIND | PLAY_FORWARD, "play - RW"},  // rewinding is tested first
        {PLAY_LOADING, "play"},
    };
    for (const auto& k : cases) EXPECT_STREQ(hud_state_name(k.state), k.caption) << k.state;
}

// The compact text is only the fps line, and 59.6 rounds to 60. The full text prints time and end
// with one decimal (12.54 becomes 12.5), sound with one decimal and texmem with two.
TEST(Overlay, SmallAndFullText) {
    OverlayFigures f;
    f.fps = 59.6f;
    f.frames = 1234;
    f.time = 12.54f;
    f.end = 20;
    f.sound_cpu = 3.25f;
    f.channels = 1;
    f.texmem = 1.5f;
    f.play_state = PLAY_PAUSED | PLAY_REWIND;
    char text[TEXT_MAX + 1];
    overlay_format(text, sizeof text, false, f);
    EXPECT_STREQ(text, "fps 60");
    overlay_format(text, sizeof text, true, f);
    EXPECT_STREQ(text, "fps 60\n1234 - 12.5/20.0\nsound 3.2% chan 1\ntexmem 1.50M\npaused - RW");
}

// The returned count exceeds 31, the length the whole text would need, while the buffer holds only
// 31 characters and the terminator.
TEST(Overlay, FullTextIsCutToTheBuffer) {
    OverlayFigures f;
    f.end = 1e30f;  // a very long number
    char text[32];
    const int n = overlay_format(text, sizeof text, true, f);
    EXPECT_GT(n, 31);
    EXPECT_EQ(std::string(text).size(), 31u);
}
