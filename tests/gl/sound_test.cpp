// Music and beat detection played by the whole engine. The engine mixes
// through SDL's disk audio driver, which writes the mixed output (44100 Hz,
// 16-bit signed stereo) to SDL_DISKAUDIOFILE; the tests read the tones back.
// Tests that send keys find their window by the harness's unique name, as
// other tests may run at the same time on the same display. Test music is made with sox at test time: one sine tone per span of time,
// each centred on a spectrum band, so the position in the track can be told
// from the pitch.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/debug_run.h"
#include "harness/harness.h"

using harness::Production;
using harness::RunOptions;
using harness::RunResult;

namespace {

constexpr int RATE = 44100;
constexpr double PI = 3.14159265358979323846;

double band_hz(int band) { return band * static_cast<double>(RATE) / 1024.0; }

// Tone i of a track sits in band TONE_BANDS[i]; bands are far apart.
const int TONE_BANDS[] = {10, 20, 30, 40, 50, 60, 70, 80};
constexpr int TONE_COUNT = 8;

// Writes an Ogg Vorbis track into the production: `count` tones of
// `seconds_each` seconds, tone i in band TONE_BANDS[i].
void tone_track(const Production& p, const std::string& rel, int count, double seconds_each) {
    std::string parts;
    for (int i = 0; i < count; i++) {
        std::string part = p.path("tone" + std::to_string(i) + ".wav");
        char cmd[512];
        snprintf(cmd, sizeof cmd, "sox -q -n -r 44100 -c 2 -b 16 '%s' synth %.3f sine %.4f vol 0.5", part.c_str(),
                 seconds_each, band_hz(TONE_BANDS[i]));
        ASSERT_EQ(harness::shell(cmd), 0) << cmd;
        parts += "'" + part + "' ";
    }
    std::string out = p.path(rel);
    harness::shell("mkdir -p \"$(dirname '" + out + "')\"");
    ASSERT_EQ(harness::shell("sox -q " + parts + "'" + out + "'"), 0);
    harness::shell("rm -f " + parts);
}

std::string sound_section(const std::string& file, const std::string& extra = "") {
    return "[sound]\nstart 0\nend 100\nlayer 0\nstring " + file + "\n" + extra;
}

void production(Production& p, const std::string& script) {
    p.loading_section();
    p.font();
    p.write("main.dsq", script);
}

// The engine's mixed output as mono samples in -1..1.
struct Audio {
    std::vector<float> samples;

    static Audio read(const std::string& path) {
        Audio a;
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string bytes = ss.str();
        size_t frames = bytes.size() / 4;
        a.samples.resize(frames);
        for (size_t i = 0; i < frames; i++) {
            auto s16 = [&](size_t at) {
                return static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
            };
            a.samples[i] = (s16(i * 4) + s16(i * 4 + 2)) / 65536.0f;
        }
        return a;
    }

    double seconds() const { return static_cast<double>(samples.size()) / RATE; }

    // Root mean square over [from, from + count).
    double rms(size_t from, size_t count) const {
        double sum = 0;
        size_t end = std::min(samples.size(), from + count);
        if (from >= end) return 0;
        for (size_t i = from; i < end; i++) sum += samples[i] * samples[i];
        return std::sqrt(sum / (end - from));
    }
    bool loud(size_t from, size_t count = 1024) const { return rms(from, count) > 0.05; }

    // First sample of sound at or after `from`, or samples.size().
    size_t onset(size_t from = 0) const {
        for (size_t i = from; i + 256 <= samples.size(); i += 64)
            if (rms(i, 256) > 0.05) return i;
        return samples.size();
    }
    // First sample of a silence of at least `min_seconds` after `from`.
    size_t silence(size_t from, double min_seconds) const {
        size_t need = static_cast<size_t>(min_seconds * RATE);
        for (size_t i = from; i + 256 <= samples.size(); i += 64) {
            size_t j = i;
            while (j + 256 <= samples.size() && rms(j, 256) < 1e-3) j += 256;
            if (j - i >= need) return i;
        }
        return samples.size();
    }

    // Index into TONE_BANDS of the tone loudest over 2048 samples at `at`.
    int tone_at(size_t at) const {
        int best = -1;
        double best_power = 0;
        for (int t = 0; t < TONE_COUNT; t++) {
            // Goertzel power at the tone's frequency.
            double w = 2 * PI * band_hz(TONE_BANDS[t]) / RATE, coeff = 2 * std::cos(w);
            double s1 = 0, s2 = 0;
            for (size_t i = at; i < at + 2048 && i < samples.size(); i++) {
                double s0 = samples[i] + coeff * s1 - s2;
                s2 = s1;
                s1 = s0;
            }
            double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
            if (power > best_power) best_power = power, best = t;
        }
        return best;
    }
    // First sample after `from` where the tone differs from the one at `from`.
    size_t tone_change(size_t from) const {
        int tone = tone_at(from);
        for (size_t i = from; i + 2048 <= samples.size() && loud(i); i += 256)
            if (tone_at(i) != tone) return i;
        return samples.size();
    }
};

// Standard error without the two lines SDL's disk driver prints when it opens.
std::string engine_err(const RunResult& r) {
    std::string out, line;
    std::istringstream in(r.err);
    while (std::getline(in, line))
        if (line.rfind("CRITICAL: ", 0) != 0) out += line + "\n";
    return out;
}

RunOptions disk_audio(const Production& p) {
    RunOptions o;
    o.env = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + p.path("audio.raw")};
    return o;
}

// Waits until the engine's output file holds sound: the music has started,
// whatever loading took. Keys sent after it land at known track times.
bool wait_for_music(const std::string& path, double timeout_seconds = 60) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
    while (std::chrono::steady_clock::now() < until) {
        Audio a = Audio::read(path);
        if (a.onset() < a.samples.size()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Waits until the engine's output file holds `seconds` of output after the
// music's onset: the engine's own audio clock, however loaded the machine.
bool wait_for_music_seconds(const std::string& path, double seconds, double timeout_seconds = 60) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
    while (std::chrono::steady_clock::now() < until) {
        Audio a = Audio::read(path);
        size_t start = a.onset();
        if (start < a.samples.size() && a.samples.size() - start >= static_cast<size_t>(seconds * RATE)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Samples in the engine's output file now.
size_t samples_written(const std::string& path) { return Audio::read(path).samples.size(); }

// Waits until the output file has grown by `seconds` of output past `from` samples.
bool wait_for_output_past(const std::string& path, size_t from, double seconds, double timeout_seconds = 60) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (samples_written(path) >= from + static_cast<size_t>(seconds * RATE)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Waits until a file written by the engine contains `text`.
bool wait_for_text(const std::string& path, const std::string& text, double timeout_seconds = 60) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        if (ss.str().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

const char* const SOUND_ERROR_PREFIX = "Error: sound (0, 0.000000 -> 100.000000): ";
// The line after an error of the first section of main.dsq, after one line of
// configuration keys.
const char* const SOUND_CONTEXT = "  in section sound (layer 0, 0.000000 -> 100.000000), './main.dsq' line 2\n";

}  // namespace

TEST(Sound, DemoStartThreeStartsTheMusicThreeSecondsIn) {
    // Plain folder and zip archive: the music is read through the data layer.
    for (bool archived : {false, true}) {
        SCOPED_TRACE(archived ? "archive" : "folder");
        Production p;
        tone_track(p, "media/track.ogg", 6, 1.0);
        if (archived) p.zip_folder("media", "media.zip");
        production(p, "demo_start 3\ndemo_end 4.6\n" + sound_section("media/track.ogg"));
        RunResult r = p.run(disk_audio(p));
        ASSERT_EQ(r.exit_code, 0) << engine_err(r);
        EXPECT_EQ(engine_err(r), "");
        Audio a = Audio::read(p.path("audio.raw"));
        size_t start = a.onset();
        ASSERT_LT(start, a.samples.size()) << "no music in " << a.seconds() << " s of output";
        // Tone 3 (3 to 4 s of the track) comes first, then tone 4.
        EXPECT_EQ(a.tone_at(start + 1024), 3);
        size_t next = a.tone_change(start + 1024);
        ASSERT_LT(next, a.samples.size());
        EXPECT_EQ(a.tone_at(next + 2048), 4);
        // The first frame's demo time is a little past 3 s: tone 3 lasts a little under 1 s.
        double first = static_cast<double>(next - start) / RATE;
        EXPECT_GT(first, 0.6);
        EXPECT_LT(first, 1.05);
    }
}

TEST(Sound, PauseStopsTheMusicAndPlayResumesAtTheDemoTime) {
    // Tones of 3 s; the pause falls about 3.5 s into the track, inside tone 1.
    // Every step waits on the engine: its audio output (the disk driver
    // writes at the pace of the mixer) and its traces of the play state.
    Production p;
    tone_track(p, "track.ogg", 3, 3.0);
    production(p, "debug 1\ndemo_end 0\n" + sound_section("track.ogg"));
    RunOptions o = disk_audio(p);
    std::string audio = p.path("audio.raw");
    size_t at_play = 0;  // output samples when the engine said it plays again
    o.while_running = [&p, &at_play, audio](pid_t pid) {
        std::string w = harness::wait_for_window(p.window_name());
        ASSERT_TRUE(wait_for_music_seconds(audio, 3.5));
        harness::send_key(w, "space");  // pause
        ASSERT_TRUE(p.wait_for_output("Vantor: paused at", 60));
        ASSERT_TRUE(wait_for_output_past(audio, samples_written(audio), 1.5));
        harness::send_key(w, "space");  // play
        ASSERT_TRUE(p.wait_for_output("Vantor: playing from", 60));
        at_play = samples_written(audio);
        ASSERT_TRUE(wait_for_output_past(audio, at_play, 3.5));
        harness::escape_until_gone(p, pid);
    };
    RunResult r = p.run(o);
    ASSERT_EQ(r.exit_code, 0) << engine_err(r);
    Audio a = Audio::read(p.path("audio.raw"));
    size_t start = a.onset();
    ASSERT_LT(start, a.samples.size());
    EXPECT_EQ(a.tone_at(start + 1024), 0);

    // Music, then a silence at least as long as the pause was held (1.5 s of
    // output, less a mixer buffer), ending once the engine played again.
    size_t gap = a.silence(start, 1.0);
    ASSERT_LT(gap, a.samples.size()) << "the pause left no silence";
    size_t resumed = a.onset(gap);
    ASSERT_LT(resumed, a.samples.size()) << "no music after the pause";
    double gap_seconds = static_cast<double>(resumed - gap) / RATE;
    EXPECT_GT(gap_seconds, 1.4);
    EXPECT_LT(resumed, at_play + RATE / 2) << "the music came back long after the engine played again";

    // The music goes on from the demo time of the pause (the engine's trace
    // says which; on a busy machine the audio written may lag the demo
    // clock): the tone before the pause goes on after it, and changes where
    // the track changes.
    const size_t traced = r.out.find("Trace: Vantor: paused at ");
    ASSERT_NE(traced, std::string::npos) << r.out;
    const double paused_at = std::stod(r.out.substr(traced + 25));
    ASSERT_GT(paused_at, 3.5);
    ASSERT_LT(paused_at, 6.0);
    const int tone_before = a.tone_at(gap - 2048);
    EXPECT_EQ(tone_before, 1);
    EXPECT_EQ(a.tone_at(resumed + 256), 1);
    size_t change = a.tone_change(resumed + 256);
    ASSERT_LT(change, a.samples.size()) << "the tone did not change after the pause";
    EXPECT_EQ(a.tone_at(change + 2048), 2);
    EXPECT_NEAR(static_cast<double>(change - resumed) / RATE, 6.0 - paused_at, 0.25);
}

TEST(Sound, RestartClosesTheSoundAndPlaysAgainFromDemoStart) {
    Production p;
    tone_track(p, "track.ogg", 6, 1.0);
    production(p, "debug 1\ndemo_start 1\ndemo_end 0\n" + sound_section("track.ogg"));
    RunOptions o = disk_audio(p);
    std::string audio = p.path("audio.raw");
    o.while_running = [&p, audio](pid_t pid) {
        std::string w = harness::wait_for_window(p.window_name());
        // Tones 1 and 2 of the first run (from 1 s into the track).
        ASSERT_TRUE(wait_for_music_seconds(audio, 1.5));
        harness::send_key(w, "F1");  // restart
        ASSERT_TRUE(p.wait_for_output("Vantor: restarted at", 60));
        ASSERT_TRUE(wait_for_music_seconds(audio, 1.5));
        harness::escape_until_gone(p, pid);
    };
    RunResult r = p.run(o);
    ASSERT_EQ(r.exit_code, 0) << engine_err(r);
    // The sound layer was closed and started again, and the disk driver
    // rewrote its file then: it holds only what played after the restart,
    // which begins again 1 s into the track, so its tones only ever rise
    // (the first run's tones 1 and 2 followed by tone 1 again would not).
    Audio a = Audio::read(p.path("audio.raw"));
    size_t start = a.onset();
    ASSERT_LT(start, a.samples.size());
    EXPECT_EQ(a.tone_at(start + 1024), 1);
    size_t change = a.tone_change(start + 1024);
    ASSERT_LT(change, a.samples.size());
    EXPECT_EQ(a.tone_at(change + 2048), 2);
    EXPECT_NEAR(static_cast<double>(change - start) / RATE, 1.0, 0.15);
    int last = 0;
    for (size_t i = start + 1024; i + 2048 <= a.samples.size() && a.loud(i); i += RATE / 4) {
        const int tone = a.tone_at(i);
        EXPECT_GE(tone, last) << "at " << static_cast<double>(i - start) / RATE << " s";
        last = tone;
    }
}

TEST(Sound, SoundZeroPlaysNothing) {
    Production p;
    tone_track(p, "track.ogg", 2, 1.0);
    // The section's file does not even exist: with sound 0 nothing is loaded.
    production(p, "sound 0\ndemo_end 1\n" + sound_section("track.ogg") + sound_section("missing.ogg"));
    RunResult r = p.run(disk_audio(p));
    EXPECT_EQ(r.exit_code, 0) << engine_err(r);
    EXPECT_EQ(engine_err(r), "");
    Audio a = Audio::read(p.path("audio.raw"));
    EXPECT_EQ(a.onset(), a.samples.size());
}

TEST(Sound, MusicPlaysThroughTheDummyDriverWithoutADevice) {
    // The harness's default driver is SDL's dummy one; an unknown driver
    // name stands for a machine without sound: both play the production.
    for (const char* driver : {"dummy", "no-such-driver"}) {
        SCOPED_TRACE(driver);
        Production p;
        tone_track(p, "track.ogg", 1, 1.0);
        production(p, "demo_end 0.5\n" + sound_section("track.ogg"));
        RunOptions o;
        o.env = {std::string("SDL_AUDIODRIVER=") + driver};
        RunResult r = p.run(o);
        EXPECT_EQ(r.exit_code, 0) << engine_err(r);
        EXPECT_EQ(engine_err(r), "");
    }
}

TEST(Sound, LoadFailuresGiveTheirMessages) {
    struct Case {
        const char* name;
        std::string section;  // script text after the header lines
        std::string message;  // after the section prefix; empty: any "Sound: " message
    } cases[] = {
        {"missing file", sound_section("nomusic.ogg"), "file 'nomusic.ogg' not found"},
        {"no string", "[sound]\nstart 0\nend 100\nlayer 0\n", "1 string needed"},
        {"two strings", sound_section("track.ogg", "string track.ogg\n"), "1 string needed"},
        {"two params", sound_section("track.ogg", "param 0 1.4\n"), "sound: 3 params needed"},
        {"empty file", sound_section("empty.ogg"), "Sound: The music file is empty"},
        {"text file", sound_section("notes.ogg"), "Sound: unrecognised music format in 'notes.ogg'"},
        {"cut to its header", sound_section("cut.ogg"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Production p;
        tone_track(p, "track.ogg", 1, 1.0);
        p.write("empty.ogg", "");
        p.write("notes.ogg", "These are the notes for the music, not the music.\n");
        harness::shell("head -c 60 '" + p.path("track.ogg") + "' > '" + p.path("cut.ogg") + "'");
        production(p, "demo_end 0.5\n" + c.section);
        RunResult r = p.run(disk_audio(p));
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_FALSE(r.timed_out);
        std::string err = engine_err(r);
        if (c.message.empty()) {
            // The decoder's own words, then where the section is.
            EXPECT_EQ(err.rfind(std::string(SOUND_ERROR_PREFIX) + "Sound: ", 0), 0u) << err;
            EXPECT_EQ(err.find("unrecognised"), std::string::npos) << err;
            EXPECT_EQ(err.find('\n') + 1, err.rfind(SOUND_CONTEXT)) << err;  // two lines
        } else {
            EXPECT_EQ(err, SOUND_ERROR_PREFIX + c.message + "\n" + SOUND_CONTEXT);
        }
    }
}

TEST(Sound, TruncatedMusicPlaysWhatItHasOrFailsWithAMessage) {
    // A WAV or MP3 cut in half plays its first half; an Ogg Vorbis stream cut
    // in half cannot seek to its start and fails when the section starts.
    struct Case {
        const char* ext;
        const char* convert;  // from the WAV, or null
        bool plays;
    } cases[] = {
        {"wav", nullptr, true},
        {"mp3", "ffmpeg -hide_banner -loglevel error -y -i '%s' '%s'", true},
        {"ogg", "sox -q '%s' '%s'", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        Production p;
        tone_track(p, "full.wav", 4, 1.0);
        std::string full = p.path("full.wav");
        if (c.convert) {
            full = p.path(std::string("full.") + c.ext);
            char cmd[512];
            snprintf(cmd, sizeof cmd, c.convert, p.path("full.wav").c_str(), full.c_str());
            ASSERT_EQ(harness::shell(cmd), 0) << cmd;
        }
        std::string cut = std::string("cut.") + c.ext;
        harness::shell("head -c $(( $(stat -c %s '" + full + "') / 2 )) '" + full + "' > '" + p.path(cut) + "'");
        production(p, "demo_end 3\n" + sound_section(cut));
        RunResult r = p.run(disk_audio(p));
        EXPECT_FALSE(r.timed_out);
        Audio a = Audio::read(p.path("audio.raw"));
        if (c.plays) {
            EXPECT_EQ(r.exit_code, 0) << engine_err(r);
            size_t start = a.onset();
            ASSERT_LT(start, a.samples.size());
            EXPECT_EQ(a.tone_at(start + 1024), 0);
            size_t end = a.silence(start, 0.5);
            EXPECT_NEAR(static_cast<double>(end - start) / RATE, 2.0, 0.3);
        } else {
            EXPECT_EQ(r.exit_code, 1);
            std::string err = engine_err(r);
            EXPECT_EQ(err.rfind(std::string(SOUND_ERROR_PREFIX) + "Sound: ", 0), 0u) << err;
            EXPECT_EQ(err.find('\n') + 1, err.rfind(SOUND_CONTEXT)) << err;  // two lines
        }
    }
}

TEST(Sound, DebugModeSectionWithoutMusicPlaysNothing) {
    Production p;
    p.write("notes.ogg", "not music\n");
    production(p, "debug 1\ndemo_end 0.5\n" + sound_section("notes.ogg") + sound_section("nomusic.ogg"));
    RunOptions o = disk_audio(p);
    // The engine's standard error goes to .stderr in the production folder:
    // once loading has reported both sections, let it play for a second.
    std::string err_file = p.path(".stderr");
    std::string audio = p.path("audio.raw");
    o.while_running = [&p, err_file, audio](pid_t pid) {
        ASSERT_TRUE(wait_for_text(err_file, "not found"));
        ASSERT_TRUE(wait_for_text(err_file, "Sound: "));
        ASSERT_TRUE(wait_for_output_past(audio, 0, 0.6));
        harness::escape_until_gone(p, pid);
    };
    RunResult r = p.run(o);
    EXPECT_EQ(r.exit_code, 0) << engine_err(r);
    std::string err = engine_err(r);
    EXPECT_NE(err.find(std::string(SOUND_ERROR_PREFIX) + "file 'nomusic.ogg' not found\n"), std::string::npos) << err;
    EXPECT_NE(err.find(std::string(SOUND_ERROR_PREFIX) + "Sound: "), std::string::npos) << err;
    Audio a = Audio::read(p.path("audio.raw"));
    EXPECT_GT(a.seconds(), 0.5);  // the device ran
    EXPECT_EQ(a.onset(), a.samples.size());
}
