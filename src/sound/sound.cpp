// Section type `sound`: the production's music. One string, the music file
// (read whole into memory through the data-file layer, so it may sit in an
// archive); no params or 3 (initial energy, threshold, decay of the beat
// detector); no splines. init plays the music from the section's local time,
// exec runs the beat detector over the spectrum, end stops the music.
#include "sound/sound.h"

#include <climits>

#include "files/files.h"

float beat_level = 0.0f;

void sound_start() {
    SndVersion have = snd_version();
    if (!snd_version_at_least(have, SND_MIXER_MIN_VERSION)) {
        log_error("Wrong SDL_mixer version\nIt should be %d.%d.%d", SND_MIXER_MIN_VERSION.major,
                  SND_MIXER_MIN_VERSION.minor, SND_MIXER_MIN_VERSION.patch);
        return;
    }
    if (!snd_start()) {
        log_error("Sound: %s", snd_error_message());
        return;
    }
    if (snd_used_fallback()) log_trace("Sound: no audio device, playing through SDL's '%s' driver\n", snd_driver_name());
}

void sound_detector_settings(const Section& s, float& initial_energy, float& threshold, float& decay) {
    initial_energy = s.param_count > 0 ? s.params[0] : 0.0f;
    threshold = s.param_count > 1 ? s.params[1] : 1.4f;
    decay = s.param_count > 2 ? s.params[2] : 4.0f;
}

static void sound_load() {
    if (!cfg.sound) return;
    Section* s = current_section;
    SoundState* st = section_state_make<SoundState>();
    if (s->string_count != 1) return;
    const char* file = s->strings[0].c_str();
    const DataFileStatus read = data_file_load(file, st->file_image, MUSIC_FILE_MAX);
    if (read != DATA_FILE_OK) {
        if (read == DATA_FILE_MISSING) {
            section_error("file '%s' not found", file);
        } else {
            section_error("file '%s': %s", file, data_file_status_text(read, MUSIC_FILE_MAX).c_str());
        }
        return;
    }
    st->stream = snd_stream_open(st->file_image.data(), st->file_image.size());
    if (!st->stream) {
        // Every decoder refused it: the last one's complaint would name a
        // format the user never chose.
        if (snd_get_error() == SND_ERR_FORMAT && !snd_music_format_known(st->file_image.data(), st->file_image.size())) {
            section_error("Sound: unrecognised music format in '%s'", file);
        } else {
            section_error("Sound: %s", snd_error_message());
        }
    }
    if (st->stream && cfg.record) {
        if (snd_decode(st->file_image.data(), st->file_image.size(), st->pcm)) {
            st->fft.reset(new SpectrumFft());
        } else {
            log_warning("Sound: '%s' cannot be decoded ahead (%s): the beat of the recording follows the live mixer",
                        file, snd_error_message());
        }
    }
}

static void sound_init() {
    if (!cfg.sound || play_state != PLAY_PLAYING) return;
    Section* s = current_section;
    SoundState* st = section_state<SoundState>();
    // A section whose music failed to load (debug mode) plays nothing.
    if (!st || !st->stream) return;
    if (s->run_time > 0.0f) {
        double ms = static_cast<double>(s->run_time) * 1000.0;
        long long whole = ms >= static_cast<double>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(ms);
        if (!snd_stream_set_time(st->stream, whole)) section_error("Sound: %s", snd_error_message());
    }
    st->channel = snd_stream_play(st->stream);
    if (st->channel < 0) section_error("Sound: %s", snd_error_message());
    float initial_energy, threshold, decay;
    sound_detector_settings(*s, initial_energy, threshold, decay);
    beat_reset(st->detector, initial_energy, threshold, decay);
}

const float* sound_spectrum(const Section& s, SoundState& st) {
    if (st.fft && st.pcm.frames() > 0) {
        static float bands[SPECTRUM_BANDS];
        spectrum_at(*st.fft, st.pcm, static_cast<double>(demo_time) - s.start, bands);
        return bands;
    }
    return snd_spectrum();
}

static void sound_exec() {
    if (!cfg.sound) return;
    SoundState* st = section_state<SoundState>();
    if (!st || !st->stream) return;
    const float* spectrum = sound_spectrum(*current_section, *st);
    if (!spectrum) return;
    beat_level = beat_detect(st->detector, spectrum, time_step);
}

static void sound_end() {
    if (!cfg.sound) return;
    SoundState* st = section_state<SoundState>();
    if (st) snd_stream_stop(st->stream);
}

// Without the `sound` key the type loads nothing: its counts are not checked.
SECTION_TYPE(36, sound, LEAVES_NOTHING,
             SECTION_HOOKS(nullptr, sound_load, sound_init, sound_exec, sound_end),
             SECTION_SHAPE({needs(SHAPE_STRINGS, 1, "1 string needed"),
                            needs_either(SHAPE_PARAMS, 0, 3, "sound: 3 params needed")},
                           {string_names(REF_MUSIC, 0)}, &cfg.sound));
