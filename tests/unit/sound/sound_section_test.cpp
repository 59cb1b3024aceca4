// The `sound` section type's hooks with the engine core: count checks and
// messages, the `sound` key, playing only while playing, and the detector
// settings. Errors are captured in debug mode, where they do not end the run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "sound/sound.h"
#include "sound_test_util.h"

// The sound type's descriptor (sound/sound.cpp).
extern const SectionType section_type_sound;

using namespace sound_test;

namespace {

// The hooks as the timeline calls them.
const SectionType& sound_hook() { return SectionTypeTable[SECTION_SOUND]; }

std::string captured;

void capture(LogStream, const char* text) { captured += text; }

class SoundSection : public testing::Test {
protected:
    void SetUp() override {
        saved_cfg_ = cfg;
        saved_play_state_ = play_state;
        cfg.debug = 1;
        cfg.sound = 1;
        LogSinks sinks;
        sinks.write = capture;
        log_set_sinks(sinks);
        captured.clear();

        char tmpl[] = "/tmp/vantor-sound-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        write("tone.wav", wav_bytes(tones({20, 20, 20})));
        write("empty.wav", "");
        write("notes.wav", "not music, only notes about it\n");

        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(snd_start()) << snd_error_message();
        // The sound type's hooks and shape in the table the shape check reads.
        const SectionType* descriptors[SECTION_TYPE_COUNT] = {};
        descriptors[SECTION_SOUND] = &section_type_sound;
        section_types_assemble(descriptors);
        section_.type = SECTION_SOUND;
        section_.start = 0;
        section_.end = 100;
        current_section = &section_;
    }
    void TearDown() override {
        section_.type_state.reset();  // frees the stream while the layer is up
        snd_close();
        current_section = nullptr;
        log_set_sinks({});
        cfg = saved_cfg_;
        play_state = saved_play_state_;
        ASSERT_EQ(chdir(old_cwd_), 0);
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    void strings(const std::vector<const char*>& list) {
        section_.string_count = 0;
        for (const char* s : list) section_.strings[section_.string_count++] = s;
    }
    void params(const std::vector<float>& list) {
        section_.param_count = 0;
        for (float p : list) section_.params[section_.param_count++] = p;
    }
    SoundState* state() { return section_state<SoundState>(); }

    Section section_;
    Config saved_cfg_;
    int saved_play_state_ = 0;
    std::string dir_;
    char old_cwd_[4096] = {};
};

const char* const PREFIX = "Error: sound (0, 0.000000 -> 100.000000): ";

}  // namespace

TEST_F(SoundSection, LoadChecksAndMessages) {
    struct Case {
        std::vector<const char*> strings;
        std::vector<float> params;
        std::string message;  // after PREFIX; "" for none
        bool stream;
    } cases[] = {
        {{"tone.wav"}, {}, "", true},
        {{"tone.wav"}, {0, 1.4f, 4}, "", true},
        {{}, {}, "1 string needed", false},
        {{"tone.wav", "tone.wav"}, {}, "1 string needed", false},
        {{"nomusic.ogg"}, {}, "file 'nomusic.ogg' not found", false},
        {{"empty.wav"}, {}, "Sound: The music file is empty", false},
        {{"notes.wav"}, {}, "Sound: unrecognised music format in 'notes.wav'", false},
        {{"tone.wav"}, {1}, "sound: 3 params needed", true},
        {{"tone.wav"}, {1, 2, 3, 4}, "sound: 3 params needed", true},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i++);
        section_.type_state.reset();
        captured.clear();
        strings(c.strings);
        params(c.params);
        section_shape_check(&section_);  // what the loader checks before the load hook
        sound_hook().load();
        EXPECT_EQ(captured, c.message.empty() ? "" : PREFIX + c.message + "\n");
        ASSERT_NE(state(), nullptr);
        EXPECT_EQ(state()->stream != nullptr, c.stream);
    }
}

TEST_F(SoundSection, BrokenFileOfAKnownFormatGivesTheDecodersText) {
    // Starts like a WAVE file, so its decoder's complaint is the one to read.
    write("broken.wav", "RIFFsizeWAVEfmt junk, no samples");
    strings({"broken.wav"});
    sound_hook().load();
    ASSERT_EQ(captured.rfind(std::string(PREFIX) + "Sound: ", 0), 0u) << captured;
    EXPECT_EQ(captured.find("unrecognised"), std::string::npos) << captured;
    EXPECT_EQ(captured.find('\n'), captured.size() - 1);
    EXPECT_EQ(state()->stream, nullptr);
}

TEST_F(SoundSection, SoundKeyZeroSkipsEverything) {
    cfg.sound = 0;
    play_state = PLAY_PLAYING;
    strings({"nomusic.ogg", "second"});
    sound_hook().load();
    EXPECT_EQ(captured, "");
    EXPECT_EQ(section_.type_state, nullptr);
    beat_level = 0.25f;
    section_.run_time = 1.0f;
    sound_hook().init();
    sound_hook().exec();
    sound_hook().end();
    EXPECT_EQ(beat_level, 0.25f);
    EXPECT_EQ(snd_channels_playing(), 0);
    EXPECT_EQ(captured, "");
}

TEST_F(SoundSection, SectionWithoutStreamPlaysNothing) {
    strings({"notes.wav"});
    sound_hook().load();
    captured.clear();
    play_state = PLAY_PLAYING;
    section_.run_time = 0.5f;
    beat_level = 0.25f;
    sound_hook().init();
    sound_hook().exec();
    EXPECT_EQ(snd_channels_playing(), 0);
    EXPECT_EQ(beat_level, 0.25f);
    sound_hook().end();
    EXPECT_EQ(captured, "");  // reported once, at load
}

TEST_F(SoundSection, InitPlaysOnlyWhilePlaying) {
    strings({"tone.wav"});
    sound_hook().load();
    ASSERT_NE(state()->stream, nullptr);
    for (int s : {int(PLAY_PAUSED), PLAY_PLAYING | PLAY_REWIND, PLAY_PAUSED | PLAY_FORWARD, int(PLAY_LOADING)}) {
        play_state = s;
        sound_hook().init();
        EXPECT_FALSE(snd_stream_playing(state()->stream)) << "play_state " << s;
    }
    play_state = PLAY_PLAYING;
    section_.run_time = 1.5f;
    sound_hook().init();
    EXPECT_EQ(state()->channel, 0);
    EXPECT_TRUE(snd_stream_playing(state()->stream));
    EXPECT_EQ(captured, "");
    sound_hook().end();
    EXPECT_FALSE(snd_stream_playing(state()->stream));
}

TEST_F(SoundSection, InitResetsTheDetectorFromParams) {
    strings({"tone.wav"});
    params({2.0f, 1.8f, 0.5f});
    sound_hook().load();
    state()->detector.level = 0.9f;
    state()->detector.count = 40;
    play_state = PLAY_PLAYING;
    sound_hook().init();
    const BeatDetector& d = state()->detector;
    EXPECT_EQ(d.threshold, 1.8f);
    EXPECT_EQ(d.decay, 0.5f);
    EXPECT_EQ(d.level, 0.0f);
    EXPECT_EQ(d.count, 1);
    EXPECT_EQ(d.history[0], 2.0f);
    EXPECT_EQ(d.history[BEAT_HISTORY - 1], 2.0f);
    // exec records one frame and publishes the level.
    beat_level = -1.0f;
    time_step = 0.0f;
    sound_hook().exec();
    EXPECT_EQ(state()->detector.count, 2);
    EXPECT_EQ(beat_level, state()->detector.level);
}

TEST(SoundDetectorSettings, ParamsOrDefaults) {
    struct Case {
        int count;
        float initial, threshold, decay;
    } cases[] = {
        {0, 0.0f, 1.4f, 4.0f},
        {1, 7.0f, 1.4f, 4.0f},
        {2, 7.0f, 8.0f, 4.0f},
        {3, 7.0f, 8.0f, 9.0f},
    };
    for (const Case& c : cases) {
        Section s;
        s.param_count = c.count;
        s.params[0] = 7.0f, s.params[1] = 8.0f, s.params[2] = 9.0f;
        float initial, threshold, decay;
        sound_detector_settings(s, initial, threshold, decay);
        EXPECT_EQ(initial, c.initial) << c.count;
        EXPECT_EQ(threshold, c.threshold) << c.count;
        EXPECT_EQ(decay, c.decay) << c.count;
    }
}

namespace {
// Silence with a short loud click every half second, starting at `first`.
// 20 ms long: the detector's window is 1024 samples (23 ms), so at 25 frames
// a second a shorter click could fall between two frames' windows.
std::vector<int16_t> click_track(double seconds, double first) {
    std::vector<int16_t> out(static_cast<size_t>(seconds * SND_RATE), 0);
    for (double c = first; c < seconds; c += 0.5) {
        size_t at = static_cast<size_t>(std::llround(c * SND_RATE));
        for (size_t i = 0; i < 882 && at + i < out.size(); i++)  // 20 ms of a 2 kHz tone
            out[at + i] = static_cast<int16_t>(30000 * std::sin(2 * PI * 2000.0 * i / SND_RATE));
    }
    return out;
}
}  // namespace

// While recording, the detector hears the decoded music at each frame's demo
// time: every click starts a beat on the first frame whose time is past it,
// at any frame rate and however fast the frames are made.
TEST_F(SoundSection, RecordedBeatsLandOnTheClickFrames) {
    write("clicks.wav", wav_bytes(click_track(6.0, 0.25)));
    strings({"clicks.wav"});
    params({});
    cfg.record = 1;
    play_state = PLAY_PLAYING;
    for (int fps : {25, 60}) {
        SCOPED_TRACE(fps);
        section_.type_state.reset();
        section_.start = 1.0f;  // the music starts at demo time 1
        sound_hook().load();
        ASSERT_EQ(captured, "");
        ASSERT_GT(state()->pcm.frames(), 0u);
        demo_time = 1.0f;
        section_.run_time = 0;
        sound_hook().init();
        std::vector<double> beats;  // demo times of frames where a beat starts
        float last = 0.0f;
        for (int k = 0; k < 6 * fps; k++) {
            demo_time = static_cast<float>(1.0 + static_cast<double>(k) / fps);
            time_step = 1.0f / fps;
            sound_hook().exec();
            if (beat_level == 1.0f && last < 0.5f) beats.push_back(k / static_cast<double>(fps));
            last = beat_level;
        }
        sound_hook().end();
        ASSERT_EQ(beats.size(), 12u) << testing::PrintToString(beats);
        for (size_t i = 0; i < beats.size(); i++) {
            const double click = 0.25 + 0.5 * i;  // music time of click i
            EXPECT_GT(beats[i], click) << i;
            EXPECT_LE(beats[i], click + 1.0 / fps + 1e-9) << i;
        }
    }
}
