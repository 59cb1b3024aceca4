// Error texts and version check of the sound layer.
#include <gtest/gtest.h>

#include "sound/snd.h"

// The last three cases fall below, exactly at and far beyond the end of the code range; each must
// give the fallback text.
TEST(SndErrorText, EveryCodeHasItsText) {
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {SND_OK, "No errors"},
        {SND_ERR_NOT_STARTED, "This command failed because the sound layer was not started"},
        {SND_ERR_INIT, "Error initializing output device."},
        {SND_ERR_NO_STREAM, "An invalid parameter was passed to this function"},
        {SND_ERR_EMPTY, "The music file is empty"},
        {SND_ERR_FORMAT, "Unknown file format"},
        {SND_ERR_SEEK, "The stream cannot seek to this position"},
        {SND_ERR_PLAY, "Playing the sound failed."},
        {-1, "Unknown error"},
        {SND_ERR_COUNT, "Unknown error"},
        {1000, "Unknown error"},
    };
    for (const Case& c : cases) EXPECT_STREQ(snd_error_text(c.code), c.text) << "code " << c.code;
}

TEST(SndErrorText, MixerTextWinsWhenGiven) {
    // A non-empty mixer text replaces the code's own text; an empty or null one falls back to it,
    // and an unknown code falls back to "Unknown error".
    EXPECT_EQ(snd_error_compose(SND_ERR_FORMAT, "Unrecognized audio format"), "Unrecognized audio format");
    EXPECT_EQ(snd_error_compose(SND_ERR_FORMAT, ""), "Unknown file format");
    EXPECT_EQ(snd_error_compose(SND_ERR_PLAY, nullptr), "Playing the sound failed.");
    EXPECT_EQ(snd_error_compose(77, nullptr), "Unknown error");
}

TEST(SndVersion, ComparesMajorMinorPatch) {
    struct Case {
        SndVersion have;
        bool ok;
    } cases[] = {
        {{2, 6, 0}, true}, {{2, 6, 3}, true}, {{2, 8, 0}, true},  {{3, 0, 0}, true},
        {{2, 5, 9}, false}, {{1, 9, 9}, false}, {{2, 0, 4}, false},
    };
    // Major is compared first, then minor, then patch: 3.0.0 passes despite minor 0 and 2.0.4
    // fails despite its patch; the cases put the minimum above 2.5.9 and at most 2.6.0.
    for (const Case& c : cases)
        EXPECT_EQ(snd_version_at_least(c.have, SND_MIXER_MIN_VERSION), c.ok)
            << c.have.major << "." << c.have.minor << "." << c.have.patch;
}

TEST(SndVersion, LinkedMixerIsRecentEnough) {
    // Checks the version reported by the mixer actually linked into the test.
    EXPECT_TRUE(snd_version_at_least(snd_version(), SND_MIXER_MIN_VERSION));
}

TEST(SndError, MusicFormatsAreKnownByTheirFirstBytes) {
    // The module signature lies at byte 1080, so a buffer needs 1084 bytes to hold it; the S3M one
    // lies at byte 44.
    std::string mod(1084, '\0');
    mod.replace(1080, 4, "M.K.");
    std::string s3m(48, '\0');
    s3m.replace(44, 4, "SCRM");
    const struct {
        std::string bytes;
        bool known;
    } cases[] = {
        {"OggS page", true},
        {"fLaC stream", true},
        {"RIFF size WAVE", true},
        {"FORM size AIFF", true},
        {"ID3 tag", true},
        {"\xff\xfb\x90\x64", true},  // an MPEG audio frame
        {"MThd header", true},
        {"Extended Module: song", true},
        {"IMPMsong", true},
        {mod, true},
        {s3m, true},
        {"These are the notes for the music, not the music.\n", false},
        {"", false},
        {"Ogg", false},                   // too short for its signature
        {std::string(1083, '\0'), false},  // too short for a module signature
    };
    for (const auto& c : cases) {
        // Only the first 16 bytes are printed on failure, as the module cases are mostly zero
        // bytes.
        EXPECT_EQ(snd_music_format_known(c.bytes.data(), c.bytes.size()), c.known) << c.bytes.substr(0, 16);
    }
    // A null buffer is refused even with a non-zero size.
    EXPECT_FALSE(snd_music_format_known(nullptr, 10));
}
