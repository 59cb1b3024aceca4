// Sound layer: the operations the engine needs from a sound library, over
// SDL2_mixer. One music stream plays at a time; the mixed output feeds the
// spectrum. Everything is called from the main thread; SDL mixes on its own
// audio thread, which only the post-mix callback touches.
//
// Failures return false, null or -1 and leave an error code; snd_error_message()
// gives the text for "Sound: %s" (the mixer's own text when it reported one,
// else the text of the code). Nothing here logs.
#pragma once

#include <cstddef>
#include <string>

#include "sound/spectrum.h"

// ---------------------------------------------------------------------------
// Error codes and their texts
// ---------------------------------------------------------------------------

enum SndError {
    SND_OK = 0,
    SND_ERR_NOT_STARTED = 1,  // a call that needs the layer before snd_start
    SND_ERR_INIT = 2,         // the audio device or the mixer could not be opened
    SND_ERR_NO_STREAM = 3,    // a null stream was passed
    SND_ERR_EMPTY = 4,        // no bytes to open
    SND_ERR_FORMAT = 5,       // the bytes are no format the mixer decodes
    SND_ERR_SEEK = 6,         // negative position, or the stream cannot seek
    SND_ERR_PLAY = 7,         // the mixer refused to play
    SND_ERR_COUNT
};

// Text of an error code; "Unknown error" for any other value.
const char* snd_error_text(int code);
// Message for a failure: the mixer's text when it gave a non-empty one,
// else snd_error_text(code).
std::string snd_error_compose(int code, const char* mixer_text);

// Last failure of the layer (SND_OK after a success) and its message.
int snd_get_error();
const char* snd_error_message();

// ---------------------------------------------------------------------------
// Version
// ---------------------------------------------------------------------------

struct SndVersion {
    int major, minor, patch;
};
// The oldest mixer with everything the layer calls (music duration and
// position queries came with 2.6.0).
constexpr SndVersion SND_MIXER_MIN_VERSION = {2, 6, 0};

SndVersion snd_version();  // of the mixer linked at run time
bool snd_version_at_least(SndVersion have, SndVersion need);
// True when the bytes start like a music file the mixer has a decoder for
// (Ogg, FLAC, WAVE, AIFF, MP3, MIDI, tracker modules), so that a failure to
// open them is that decoder's to explain; false for anything else.
bool snd_music_format_known(const void* bytes, size_t length);

// ---------------------------------------------------------------------------
// Start-up and shutdown
// ---------------------------------------------------------------------------

constexpr int SND_RATE = 44100;  // mixing rate, Hz; 16-bit signed stereo

// Opens SDL audio and the mixer. When the machine has no usable audio device
// it falls back to SDL's "dummy" driver, which consumes the output silently,
// so that a production still plays. False (SND_ERR_INIT) when even that fails.
// Streams opened before a snd_close are reopened on demand.
bool snd_start();
bool snd_started();
// True when the last snd_start needed the dummy driver.
bool snd_used_fallback();
// Name of the SDL audio driver in use, or "" when not started.
const char* snd_driver_name();
// Stops everything and closes the mixer and SDL audio; harmless when not started.
void snd_close();

// ---------------------------------------------------------------------------
// Music streams
// ---------------------------------------------------------------------------

struct SndStream;

// Opens a stream over `length` bytes of a music file in memory. The bytes
// are not copied: they must stay alive and unchanged until snd_stream_free.
// Needs the layer started; null on failure.
SndStream* snd_stream_open(const void* bytes, size_t length);
// Stops the stream if it plays and releases it; null is ignored.
void snd_stream_free(SndStream* stream);
// Position, in milliseconds, at which the next snd_stream_play starts; when
// the stream is playing it moves there at once. False on a null stream or a
// negative position, or when the playing stream cannot seek.
bool snd_stream_set_time(SndStream* stream, long long ms);
// Plays the stream once from its set time (then the set time returns to 0),
// replacing any other playing stream, unpaused. Returns the channel (0: the
// music channel), or -1 on failure. A set time at or past the stream's end
// plays nothing and is no failure.
int snd_stream_play(SndStream* stream);
// Decodes a whole music file in memory into `out`, in the mixer's output
// format (signed 16-bit, its rate and channels). Needs the layer started;
// false (SND_ERR_FORMAT) for formats only the music player reads (tracker
// modules, MIDI) or bytes no decoder takes.
bool snd_decode(const void* bytes, size_t length, Pcm& out);
// Stops the stream when it is the one playing.
void snd_stream_stop(SndStream* stream);
// True while the stream is the one playing (paused or not).
bool snd_stream_playing(const SndStream* stream);

// ---------------------------------------------------------------------------
// Per frame, pause, overlay figures
// ---------------------------------------------------------------------------

// Pauses or resumes every playing channel and the music.
void snd_set_paused(bool paused);
// Once per frame: the next snd_spectrum call analyses fresh samples.
void snd_update();
// SPECTRUM_BANDS magnitudes of the newest mixed output, or null when the
// layer is not started. Valid until the next call.
const float* snd_spectrum();
// Share of the audio thread's time spent producing a buffer, in percent
// (CPU time of the audio thread per buffer over the buffer's duration).
float snd_cpu_usage();
// Channels playing and not paused, the music counting as one.
int snd_channels_playing();
