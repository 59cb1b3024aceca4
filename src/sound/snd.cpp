// Sound layer over SDL2_mixer: device start-up with a silent fallback, music
// streams from memory, pause, the post-mix feed of the spectrum and the figures
// of the debug overlay.
#include "sound/snd.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <time.h>

#include <atomic>
#include <climits>
#include <memory>

struct SndStream {
    const void* bytes = nullptr;  // owned by the caller
    size_t length = 0;
    Mix_Music* music = nullptr;   // null while the layer is closed; reopened on demand
    long long start_ms = 0;       // where the next play starts
    SndStream* next = nullptr;    // every open stream, for close and restart
};

namespace {

constexpr int SND_CHUNK_FRAMES = 1024;  // device buffer, about 23 ms
constexpr int SND_MIX_CHANNELS = 32;

struct SndLayer {
    bool started = false;
    bool fallback = false;
    int error = SND_OK;
    std::string message = snd_error_text(SND_OK);
    SndStream* streams = nullptr;
    SndStream* playing = nullptr;  // stream last started and not stopped

    int channels = 2;  // of the opened device, read by the audio thread
    bool s16 = true;
    SampleRing ring;
    std::unique_ptr<SpectrumFft> fft;
    float bands[SPECTRUM_BANDS] = {};
    bool bands_fresh = false;

    std::atomic<float> cpu_percent{0.0f};
    double callback_cpu_last = -1.0;  // audio thread only: its CPU time at the last buffer
};
SndLayer snd;

bool fail(int code, const char* mixer_text = nullptr) {
    snd.error = code;
    snd.message = snd_error_compose(code, mixer_text);
    return false;
}

void succeed() {
    snd.error = SND_OK;
    snd.message = snd_error_text(SND_OK);
}

double thread_cpu_seconds() {
    timespec ts;
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) return -1.0;
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// Runs on the audio thread after every mixed buffer, with the audio locked.
void SDLCALL snd_postmix(void*, Uint8* stream, int len) {
    if (!snd.s16 || snd.channels < 1 || len <= 0) return;
    size_t frames = static_cast<size_t>(len) / (sizeof(int16_t) * snd.channels);
    snd.ring.write_s16(reinterpret_cast<const int16_t*>(stream), frames, snd.channels);

    // The audio thread's CPU time since the previous buffer is what producing
    // this buffer cost; the buffer lasts frames / rate seconds.
    double now = thread_cpu_seconds();
    if (now >= 0.0 && snd.callback_cpu_last >= 0.0 && frames > 0) {
        double percent = (now - snd.callback_cpu_last) * SND_RATE / frames * 100.0;
        float old = snd.cpu_percent.load(std::memory_order_relaxed);
        snd.cpu_percent.store(old * 0.9f + static_cast<float>(percent) * 0.1f,
                              std::memory_order_relaxed);
    }
    snd.callback_cpu_last = now;
}

bool open_device() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    if (Mix_OpenAudio(SND_RATE, AUDIO_S16SYS, 2, SND_CHUNK_FRAMES) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

bool stream_load(SndStream* s) {
    if (s->length > static_cast<size_t>(INT_MAX)) return fail(SND_ERR_FORMAT, "The music file is too large");
    SDL_ClearError();
    SDL_RWops* rw = SDL_RWFromConstMem(s->bytes, static_cast<int>(s->length));
    if (!rw) return fail(SND_ERR_FORMAT, SDL_GetError());
    // The mixer closes the read stream with the music, or at once on failure.
    s->music = Mix_LoadMUS_RW(rw, 1);
    if (!s->music) return fail(SND_ERR_FORMAT, Mix_GetError());
    return true;
}

}  // namespace

int snd_get_error() { return snd.error; }
const char* snd_error_message() { return snd.message.c_str(); }

SndVersion snd_version() {
    const SDL_version* v = Mix_Linked_Version();
    return {v->major, v->minor, v->patch};
}

bool snd_start() {
    if (snd.started) return true;
    SDL_ClearError();
    snd.fallback = false;
    if (!open_device()) {
        std::string first = SDL_GetError();
        // No usable device: SDL's dummy driver consumes the output silently.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        bool ok = open_device();
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        if (!ok) return fail(SND_ERR_INIT, first.c_str());
        snd.fallback = true;
    }
    int rate = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    snd.channels = channels;
    snd.s16 = format == AUDIO_S16SYS;
    snd.callback_cpu_last = -1.0;
    snd.cpu_percent.store(0.0f);
    snd.ring.clear();
    snd.bands_fresh = false;
    Mix_AllocateChannels(SND_MIX_CHANNELS);
    Mix_SetPostMix(snd_postmix, nullptr);
    snd.started = true;
    succeed();
    return true;
}

bool snd_started() { return snd.started; }
bool snd_used_fallback() { return snd.started && snd.fallback; }

const char* snd_driver_name() {
    if (!snd.started) return "";
    const char* name = SDL_GetCurrentAudioDriver();
    return name ? name : "";
}

void snd_close() {
    if (!snd.started) return;
    Mix_HaltMusic();
    Mix_HaltChannel(-1);
    Mix_SetPostMix(nullptr, nullptr);
    for (SndStream* s = snd.streams; s; s = s->next) {
        if (s->music) Mix_FreeMusic(s->music);
        s->music = nullptr;
    }
    snd.playing = nullptr;
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    snd.started = false;
    snd.cpu_percent.store(0.0f);
    snd.ring.clear();
}

SndStream* snd_stream_open(const void* bytes, size_t length) {
    if (!snd.started) {
        fail(SND_ERR_NOT_STARTED);
        return nullptr;
    }
    if (!bytes || length == 0) {
        fail(SND_ERR_EMPTY);
        return nullptr;
    }
    SndStream* s = new SndStream;
    s->bytes = bytes;
    s->length = length;
    if (!stream_load(s)) {
        delete s;
        return nullptr;
    }
    s->next = snd.streams;
    snd.streams = s;
    succeed();
    return s;
}

void snd_stream_free(SndStream* stream) {
    if (!stream) return;
    if (snd.playing == stream) {
        Mix_HaltMusic();
        snd.playing = nullptr;
    }
    if (stream->music) Mix_FreeMusic(stream->music);
    for (SndStream** p = &snd.streams; *p; p = &(*p)->next) {
        if (*p == stream) {
            *p = stream->next;
            break;
        }
    }
    delete stream;
}

bool snd_stream_set_time(SndStream* stream, long long ms) {
    if (!stream) return fail(SND_ERR_NO_STREAM);
    if (ms < 0) return fail(SND_ERR_SEEK);
    stream->start_ms = ms;
    if (snd.started && snd.playing == stream && Mix_PlayingMusic()) {
        SDL_ClearError();
        if (Mix_SetMusicPosition(ms / 1000.0) != 0) return fail(SND_ERR_SEEK, Mix_GetError());
        stream->start_ms = 0;
    }
    succeed();
    return true;
}

int snd_stream_play(SndStream* stream) {
    if (!stream) {
        fail(SND_ERR_NO_STREAM);
        return -1;
    }
    if (!snd.started) {
        fail(SND_ERR_NOT_STARTED);
        return -1;
    }
    if (!stream->music && !stream_load(stream)) return -1;
    double position = stream->start_ms / 1000.0;  // seconds
    stream->start_ms = 0;

    // Starting at or past the end is silence, as the music would be by then.
    double duration = Mix_MusicDuration(stream->music);
    if (duration > 0.0 && position >= duration) {
        if (snd.playing) Mix_HaltMusic();
        snd.playing = nullptr;
        succeed();
        return 0;
    }

    SDL_ClearError();
    int result = position > 0.0 ? Mix_FadeInMusicPos(stream->music, 1, 0, position)
                                : Mix_PlayMusic(stream->music, 1);
    if (result != 0) {
        snd.playing = nullptr;
        fail(SND_ERR_PLAY, Mix_GetError());
        return -1;
    }
    // A new stream plays even when the previous one was paused.
    Mix_ResumeMusic();
    snd.playing = stream;
    succeed();
    return 0;
}

bool snd_decode(const void* bytes, size_t length, Pcm& out) {
    out = Pcm();
    if (!snd.started) return fail(SND_ERR_NOT_STARTED);
    if (!bytes || length == 0) return fail(SND_ERR_EMPTY);
    if (length > static_cast<size_t>(INT_MAX)) return fail(SND_ERR_FORMAT, "The music file is too large");
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (!Mix_QuerySpec(&rate, &format, &channels) || format != AUDIO_S16SYS || channels < 1)
        return fail(SND_ERR_FORMAT, "The mixer does not output signed 16-bit samples");
    SDL_ClearError();
    SDL_RWops* rw = SDL_RWFromConstMem(bytes, static_cast<int>(length));
    if (!rw) return fail(SND_ERR_FORMAT, SDL_GetError());
    // A chunk is the whole file decoded to the device's format.
    Mix_Chunk* chunk = Mix_LoadWAV_RW(rw, 1);
    if (!chunk) return fail(SND_ERR_FORMAT, Mix_GetError());
    const int16_t* samples = reinterpret_cast<const int16_t*>(chunk->abuf);
    out.samples.assign(samples, samples + chunk->alen / sizeof(int16_t));
    out.channels = channels;
    out.rate = rate;
    Mix_FreeChunk(chunk);
    succeed();
    return true;
}

void snd_stream_stop(SndStream* stream) {
    if (!stream || !snd.started || snd.playing != stream) return;
    Mix_HaltMusic();
    snd.playing = nullptr;
}

bool snd_stream_playing(const SndStream* stream) {
    return stream && snd.started && snd.playing == stream && Mix_PlayingMusic();
}

void snd_set_paused(bool paused) {
    if (!snd.started) return;
    if (paused) {
        Mix_Pause(-1);
        Mix_PauseMusic();
    } else {
        Mix_Resume(-1);
        Mix_ResumeMusic();
    }
}

void snd_update() { snd.bands_fresh = false; }

const float* snd_spectrum() {
    if (!snd.started) return nullptr;
    if (!snd.bands_fresh) {
        if (!snd.fft) snd.fft.reset(new SpectrumFft());
        float samples[SPECTRUM_FFT_SIZE];
        snd.ring.latest(samples, SPECTRUM_FFT_SIZE);
        snd.fft->compute(samples, snd.bands);
        snd.bands_fresh = true;
    }
    return snd.bands;
}

float snd_cpu_usage() { return snd.started ? snd.cpu_percent.load(std::memory_order_relaxed) : 0.0f; }

int snd_channels_playing() {
    if (!snd.started) return 0;
    int count = Mix_Playing(-1) - Mix_Paused(-1);
    if (Mix_PlayingMusic() && !Mix_PausedMusic()) count++;
    return count;
}
