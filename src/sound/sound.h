// Sound: the music stream, the `sound` section type with its beat detector,
// and the engine's side of the sound layer (sound/snd.h) that plays it.
#pragma once

#include "core/section.h"
#include "sound/beat.h"
#include "sound/snd.h"

// Beat detector level, 0..1, read by formulas as `beat`. Set by every exec of
// a sound section; keeps its last value after the section stops.
extern float beat_level;

// Starts the sound layer (engine start and restart): checks the mixer's
// version, then opens the device. Failures go through log_error.
void sound_start();

// The timeline and the overlay use the layer directly (sound/snd.h):
// snd_close, snd_update, snd_set_paused, snd_cpu_usage, snd_channels_playing.

// State of a `sound` section.
struct SoundState : TypeState {
    std::string file_image;      // the whole music file; the stream reads it
    SndStream* stream = nullptr; // null when the file could not be opened
    int channel = -1;            // of the last play, -1 before or on failure
    BeatDetector detector;
    // While recording: the music decoded at load, so that the beat detector
    // hears the moment each recorded frame shows, not what the mixer plays
    // in real time. Empty otherwise, or when the format cannot be decoded.
    Pcm pcm;
    std::unique_ptr<SpectrumFft> fft;

    SoundState() = default;
    SoundState(const SoundState&) = delete;
    SoundState& operator=(const SoundState&) = delete;
    ~SoundState() override { snd_stream_free(stream); }
};

// Detector settings of a section: params 0, 1 and 2 (initial energy,
// threshold, decay) where given, the defaults 0, 1.4 and 4.0 otherwise.
void sound_detector_settings(const Section& s, float& initial_energy, float& threshold, float& decay);

// The spectrum the beat detector reads this frame: of the decoded music at
// the section's local time while recording, else of what the mixer played
// last. Null when there is none.
const float* sound_spectrum(const Section& s, SoundState& st);
