// The sound layer over SDL2_mixer, played through SDL's disk audio driver (no
// sound device needed): start-up and fallback, streams from memory in every
// listed format, seek, pause, stop, restart, and bad input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sound/snd.h"
#include "sound_test_util.h"

namespace {

using namespace sound_test;

// Binary mode keeps encoded audio bytes unchanged.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Ties go to the lowest band index, since std::max_element returns the first maximum.
int loudest_band(const float* bands) { return static_cast<int>(std::max_element(bands, bands + SPECTRUM_BANDS) - bands); }

float total_energy(const float* bands) {
    float e = 0;
    for (int i = 0; i < SPECTRUM_BANDS; i++) e += bands[i];
    return e;
}

// Polls the spectrum every 10 ms, as frames would, until `done` holds or
// `seconds` pass.
bool wait_for(const std::function<bool(const float*)>& done, double seconds = 3.0) {
    // The deadline uses the steady clock, so wall-clock changes neither cut short nor stretch the
    // wait.
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        // snd_update runs before each read, as a frame loop would, so the spectrum follows the
        // latest audio.
        snd_update();
        const float* bands = snd_spectrum();
        // A null spectrum, as before start or after close, never counts as done; polling goes on
        // until the deadline, then false is returned.
        if (bands && done(bands)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool band_is_loudest(int band, double seconds = 3.0) {
    // The 0.1 floor keeps an all-zero spectrum, whose loudest band is 0, from passing for a tone.
    return wait_for([band](const float* b) { return loudest_band(b) == band && b[band] > 0.1f; }, seconds);
}

bool silent(double seconds = 3.0) {
    return wait_for([](const float* b) { return total_energy(b) < 1e-4f; }, seconds);
}

std::string temp_path(const std::string& name) {
    // The process id keeps concurrent test processes from writing the same files.
    return testing::TempDir() + "vantor_snd_" + std::to_string(getpid()) + "_" + name;
}

class SndLayer : public testing::Test {
protected:
    void SetUp() override {
        disk_file_ = temp_path("out.raw");
        // SDL reads these variables when audio starts, so they must be set before snd_start; the
        // disk driver writes the mixed output to disk_file_ instead of a device.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", disk_file_.c_str(), 1);
        ASSERT_TRUE(snd_start()) << snd_error_message();
        // Asserting the name catches a fallback to dummy, which would leave the disk-file checks
        // nothing to read.
        ASSERT_STREQ(snd_driver_name(), "disk");
    }
    void TearDown() override {
        // Streams are freed while the layer is still up, then the layer is closed and its output
        // file removed.
        for (SndStream* s : streams_) snd_stream_free(s);
        snd_close();
        std::remove(disk_file_.c_str());
    }
    SndStream* open(const std::string& bytes) {
        keep_.push_back(bytes);
        // The stream reads keep_'s copy, which lives until the fixture is destroyed, after
        // TearDown has freed every stream.
        SndStream* s = snd_stream_open(keep_.back().data(), keep_.back().size());
        // Only opened streams are recorded, so a failed open leaves nothing for TearDown.
        if (s) streams_.push_back(s);
        return s;
    }

    std::string disk_file_;
    std::deque<std::string> keep_;  // a deque keeps the bytes in place as it grows
    std::vector<SndStream*> streams_;
};

}  // namespace

// Runs without the fixture, so the layer is closed: each query gives its empty value and each
// failing call sets an error code.
TEST(SndLayerClosed, EverythingFailsOrIsEmptyBeforeStart) {
    snd_close();  // harmless when not started
    EXPECT_FALSE(snd_started());
    const char bytes[] = "RIFF";
    EXPECT_EQ(snd_stream_open(bytes, 4), nullptr);
    EXPECT_EQ(snd_get_error(), SND_ERR_NOT_STARTED);
    EXPECT_STREQ(snd_error_message(), snd_error_text(SND_ERR_NOT_STARTED));
    EXPECT_EQ(snd_spectrum(), nullptr);
    EXPECT_EQ(snd_cpu_usage(), 0.0f);
    EXPECT_EQ(snd_channels_playing(), 0);
    // With a null stream the code is SND_ERR_NO_STREAM, not SND_ERR_NOT_STARTED as for the open
    // above.
    EXPECT_EQ(snd_stream_play(nullptr), -1);
    EXPECT_EQ(snd_get_error(), SND_ERR_NO_STREAM);
    // These must simply return while the layer is closed.
    snd_set_paused(true);
    snd_update();
    snd_stream_stop(nullptr);
    snd_stream_free(nullptr);
}

TEST(SndLayerClosed, NoUsableDriverFallsBackToDummy) {
    // An unknown driver name still lets start succeed on the dummy driver, with a spectrum
    // available.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ASSERT_TRUE(snd_start()) << snd_error_message();
    EXPECT_TRUE(snd_used_fallback());
    EXPECT_STREQ(snd_driver_name(), "dummy");
    EXPECT_NE(snd_spectrum(), nullptr);
    snd_close();
    // The next start tries the configured driver again.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", temp_path("fallback.raw").c_str(), 1);
    ASSERT_TRUE(snd_start());
    EXPECT_FALSE(snd_used_fallback());
    EXPECT_STREQ(snd_driver_name(), "disk");
    snd_close();
    std::remove(temp_path("fallback.raw").c_str());
}

TEST_F(SndLayer, ToneShowsInItsBandAndOnTheOverlay) {
    // Three seconds of a band-20 tone, long enough for the checks below to finish while it sounds.
    SndStream* s = open(wav_bytes(tones({20, 20, 20})));
    ASSERT_NE(s, nullptr) << snd_error_message();
    // Opening only prepares the stream; no channel plays until snd_stream_play.
    EXPECT_EQ(snd_channels_playing(), 0);
    EXPECT_EQ(snd_stream_play(s), 0) << snd_error_message();
    EXPECT_TRUE(snd_stream_playing(s));
    EXPECT_EQ(snd_channels_playing(), 1);
    EXPECT_TRUE(band_is_loudest(20));
    // Only the range [0, 100) is checked, since the actual load depends on the machine.
    EXPECT_GE(snd_cpu_usage(), 0.0f);
    EXPECT_LT(snd_cpu_usage(), 100.0f);
    snd_stream_stop(s);
    EXPECT_FALSE(snd_stream_playing(s));
    EXPECT_EQ(snd_channels_playing(), 0);
    EXPECT_TRUE(silent());
    // The disk driver received the tone.
    EXPECT_GT(read_file(disk_file_).size(), 4096u);
}

TEST_F(SndLayer, EveryListedFormatPlays) {
    // Files made with sox (and ffmpeg for MP3) from a 3 s tone in band 30.
    std::string wav = temp_path("tone.wav");
    char cmd[512];
    // The tone sits at band 30's centre frequency, so each encoded copy should still peak in band
    // 30.
    snprintf(cmd, sizeof cmd, "sox -q -n -r 44100 -c 2 -b 16 '%s' synth 3 sine %.4f vol 0.5", wav.c_str(), band_hz(30));
    ASSERT_EQ(std::system(cmd), 0) << cmd;
    struct Format {
        const char* ext;
        const char* make;  // %1$s the WAV, %2$s the target
    } formats[] = {
        {"wav", nullptr},
        {"ogg", "sox -q '%s' '%s'"},
        {"flac", "sox -q '%s' '%s'"},
        {"mp3", "ffmpeg -hide_banner -loglevel error -y -i '%s' '%s'"},
        {"opus", "ffmpeg -hide_banner -loglevel error -y -i '%s' -c:a libopus '%s'"},
        {"aiff", "sox -q '%s' '%s'"},
    };
    for (const Format& f : formats) {
        SCOPED_TRACE(f.ext);
        // The WAV case plays the source file itself, which the guard below keeps until every
        // format is done.
        std::string path = wav;
        if (f.make) {
            path = temp_path(std::string("tone.") + f.ext);
            snprintf(cmd, sizeof cmd, f.make, wav.c_str(), path.c_str());
            ASSERT_EQ(std::system(cmd), 0) << cmd;
        }
        // Each file is read whole and opened from the bytes, not from its path.
        SndStream* s = open(read_file(path));
        ASSERT_NE(s, nullptr) << snd_error_message();
        ASSERT_EQ(snd_stream_play(s), 0) << snd_error_message();
        EXPECT_TRUE(band_is_loudest(30));
        snd_stream_stop(s);
        if (path != wav) std::remove(path.c_str());
    }
    std::remove(wav.c_str());
}

TEST_F(SndLayer, SetTimeStartsPlayLaterInTheStream) {
    // One second each of bands 10, 20, 30 and 40, so the loudest band tells the playing position.
    SndStream* s = open(wav_bytes(tones({10, 20, 30, 40})));
    ASSERT_NE(s, nullptr);
    // Times are in milliseconds: 2000 lands in the band-30 second.
    ASSERT_TRUE(snd_stream_set_time(s, 2000));
    ASSERT_EQ(snd_stream_play(s), 0) << snd_error_message();
    // The 0.8 s limit keeps each check inside the one-second segment it probes.
    EXPECT_TRUE(band_is_loudest(30, 0.8));
    // While playing, a set time moves at once.
    ASSERT_TRUE(snd_stream_set_time(s, 1000));
    EXPECT_TRUE(band_is_loudest(20, 0.8));
    // After a play the set time is back to the start.
    snd_stream_stop(s);
    ASSERT_EQ(snd_stream_play(s), 0);
    EXPECT_TRUE(band_is_loudest(10, 0.8));
}

TEST_F(SndLayer, PauseSilencesAndResumeContinues) {
    SndStream* s = open(wav_bytes(tones({10, 20, 30})));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(snd_stream_play(s), 0);
    ASSERT_TRUE(band_is_loudest(10));
    snd_set_paused(true);
    EXPECT_TRUE(silent());
    // A paused stream leaves the channel count while snd_stream_playing still reports it, unlike a
    // stop.
    EXPECT_EQ(snd_channels_playing(), 0);
    EXPECT_TRUE(snd_stream_playing(s));  // paused, not stopped
    // 1.5 s is longer than the whole band-10 segment, so a position that kept advancing would be
    // past it on resume.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(silent(0.1));
    snd_set_paused(false);
    // Still within the first second of the stream: the pause did not run on.
    EXPECT_TRUE(band_is_loudest(10, 0.5));
    EXPECT_EQ(snd_channels_playing(), 1);
}

TEST_F(SndLayer, NewPlayAfterPauseIsNotPaused) {
    SndStream* s = open(wav_bytes(tones({20, 20})));
    ASSERT_NE(s, nullptr);
    // The global pause is set with nothing playing; the new play must not inherit it.
    snd_set_paused(true);
    ASSERT_EQ(snd_stream_play(s), 0);
    EXPECT_TRUE(band_is_loudest(20));
}

TEST_F(SndLayer, PlaysOnceAndEnds) {
    // A 0.3 s tone ends on its own, after which the stream no longer reports playing.
    SndStream* s = open(wav_bytes(tones({20}, 0.3)));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(snd_stream_play(s), 0);
    EXPECT_TRUE(band_is_loudest(20));
    EXPECT_TRUE(silent());
    EXPECT_FALSE(snd_stream_playing(s));
}

TEST_F(SndLayer, StartingPastTheEndPlaysNothing) {
    SndStream* s = open(wav_bytes(tones({20})));
    ASSERT_NE(s, nullptr);
    // 5000 ms is past the one-second stream: play still returns 0 with SND_OK, but nothing sounds.
    ASSERT_TRUE(snd_stream_set_time(s, 5000));
    EXPECT_EQ(snd_stream_play(s), 0);
    EXPECT_EQ(snd_get_error(), SND_OK);
    EXPECT_FALSE(snd_stream_playing(s));
    EXPECT_TRUE(silent());
}

TEST_F(SndLayer, AnotherStreamReplacesThePlayingOneAndStopOfTheOldIsHarmless) {
    SndStream* a = open(wav_bytes(tones({10, 10, 10})));
    SndStream* b = open(wav_bytes(tones({40, 40, 40})));
    ASSERT_TRUE(a && b);
    ASSERT_EQ(snd_stream_play(a), 0);
    ASSERT_TRUE(band_is_loudest(10));
    // Playing b takes over from a at once, so a reports not playing straight away.
    ASSERT_EQ(snd_stream_play(b), 0);
    EXPECT_FALSE(snd_stream_playing(a));
    snd_stream_stop(a);  // ends a section of the old stream: b plays on
    EXPECT_TRUE(band_is_loudest(40));
    EXPECT_TRUE(snd_stream_playing(b));
}

TEST_F(SndLayer, StreamsSurviveCloseAndStartAgain) {
    SndStream* s = open(wav_bytes(tones({20, 20, 20})));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(snd_stream_play(s), 0);
    ASSERT_TRUE(band_is_loudest(20));
    // Closing ends playback and the spectrum but keeps the handle, which refuses to play with
    // SND_ERR_NOT_STARTED until the next start.
    snd_close();
    EXPECT_FALSE(snd_stream_playing(s));
    EXPECT_EQ(snd_spectrum(), nullptr);
    EXPECT_EQ(snd_stream_play(s), -1);
    EXPECT_EQ(snd_get_error(), SND_ERR_NOT_STARTED);
    ASSERT_TRUE(snd_start());
    // After restarting, the same handle seeks to 500 ms, still inside the band-20 tone.
    ASSERT_TRUE(snd_stream_set_time(s, 500));
    ASSERT_EQ(snd_stream_play(s), 0) << snd_error_message();
    EXPECT_TRUE(band_is_loudest(20));
}

TEST_F(SndLayer, BadInputIsAnErrorNeverACrash) {
    // 5000 bytes of one repeated value, matching no signature.
    const std::string garbage(5000, '\x5a');
    struct Case {
        const char* name;
        std::string bytes;
        int code;
    } cases[] = {
        {"empty", "", SND_ERR_EMPTY},
        {"text", "this is not music at all, only a line of text\n", SND_ERR_FORMAT},
        {"garbage", garbage, SND_ERR_FORMAT},
        {"wav header only", wav_bytes({}, 0).substr(0, 20), SND_ERR_FORMAT},
    };
    // Each failing open must set its code and leave a message that is neither empty nor the "No
    // errors" text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(open(c.bytes), nullptr);
        EXPECT_EQ(snd_get_error(), c.code);
        EXPECT_STRNE(snd_error_message(), "");
        EXPECT_STRNE(snd_error_message(), snd_error_text(SND_OK));
    }
    // The mixer's own words for a format it does not know.
    open("this is not music at all, only a line of text\n");
    // For plain text the message is the mixer's wording, not the layer's generic format text, as
    // snd_error_compose prefers a non-empty mixer text.
    EXPECT_STRNE(snd_error_message(), snd_error_text(SND_ERR_FORMAT));
    // A null buffer counts as empty, not as an unknown format.
    EXPECT_EQ(snd_stream_open(nullptr, 10), nullptr);
    EXPECT_EQ(snd_get_error(), SND_ERR_EMPTY);
}

TEST_F(SndLayer, TruncatedFilesPlayWhatTheyHaveOrFail) {
    // A WAV whose header promises 3 s but holds 0.3 s, and an Ogg cut in half
    // and to its first page: each either fails to open or plays and ends.
    std::string ogg = temp_path("cut.ogg");
    char cmd[512];
    snprintf(cmd, sizeof cmd, "sox -q -n -r 44100 -c 2 '%s' synth 2 sine 861", ogg.c_str());
    ASSERT_EQ(std::system(cmd), 0);
    std::string ogg_bytes = read_file(ogg);
    std::remove(ogg.c_str());
    // At least 200 bytes, so the half and the 100-byte cut differ from each other and from the
    // whole.
    ASSERT_GT(ogg_bytes.size(), 200u);
    // A WAV header declaring 3 s over 0.3 s of data, the Ogg cut in half, its first 100 bytes, and
    // a WAV's first 50 bytes.
    std::string cases[] = {
        wav_bytes(tones({20}, 0.3), 3 * SND_RATE),
        ogg_bytes.substr(0, ogg_bytes.size() / 2),
        ogg_bytes.substr(0, 100),
        wav_bytes(tones({20}, 0.3)).substr(0, 50),
    };
    int i = 0;
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(i++);
        SndStream* s = open(bytes);
        // A refused open passes as long as it sets an error code.
        if (!s) {
            EXPECT_NE(snd_get_error(), SND_OK);
            continue;
        }
        // A failed play also passes; one that plays must end within 4 s, longer than any case's
        // declared length.
        if (snd_stream_play(s) < 0) continue;
        EXPECT_TRUE(wait_for([s](const float*) { return !snd_stream_playing(s); }, 4.0));
    }
}

TEST_F(SndLayer, NegativeTimeAndNullStreamAreRefused) {
    SndStream* s = open(wav_bytes(tones({20})));
    ASSERT_NE(s, nullptr);
    // Times are refused below zero with SND_ERR_SEEK; a null stream gets SND_ERR_NO_STREAM.
    EXPECT_FALSE(snd_stream_set_time(s, -1));
    EXPECT_EQ(snd_get_error(), SND_ERR_SEEK);
    EXPECT_FALSE(snd_stream_set_time(nullptr, 100));
    EXPECT_EQ(snd_get_error(), SND_ERR_NO_STREAM);
}

// Decoding ahead gives the file's samples in the mixer's format; formats the
// chunk decoders do not take are refused with the mixer's text.
TEST_F(SndLayer, DecodeGivesTheWholeMusic) {
    // wav_bytes writes each mono sample to both channels, so every decoded left and right sample
    // should equal it.
    std::vector<int16_t> mono = sound_test::tones({20}, 0.5);
    std::string wav = sound_test::wav_bytes(mono);
    Pcm pcm;
    ASSERT_TRUE(snd_decode(wav.data(), wav.size(), pcm)) << snd_error_message();
    EXPECT_EQ(pcm.rate, SND_RATE);
    ASSERT_EQ(pcm.channels, 2);
    ASSERT_EQ(pcm.frames(), mono.size());
    // Every 997th frame is checked, spot-checking the whole tone without comparing each sample.
    for (size_t i = 0; i < mono.size(); i += 997) {
        EXPECT_EQ(pcm.samples[2 * i], mono[i]);
        EXPECT_EQ(pcm.samples[2 * i + 1], mono[i]);
    }
    const std::string text = "not music at all\n";
    EXPECT_FALSE(snd_decode(text.data(), text.size(), pcm));
    EXPECT_EQ(snd_get_error(), SND_ERR_FORMAT);
    // A failed decode leaves the output empty even though it held the tone's frames before.
    EXPECT_EQ(pcm.frames(), 0u);
    // Zero size gives SND_ERR_EMPTY even with a non-null buffer.
    EXPECT_FALSE(snd_decode(text.data(), 0, pcm));
    EXPECT_EQ(snd_get_error(), SND_ERR_EMPTY);
}
