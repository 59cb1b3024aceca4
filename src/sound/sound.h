// Sound: the music stream, the sound section type with its beat detector, and
// the thin layer over SDL2_mixer that plays it.
#pragma once

#include "core/core.h"

// Beat detector level, 0..1, read by formulas as `beat`.
extern float beat_level;

// Starts the sound layer (engine start and restart); errors through log_error.
void sound_start();
// Layer operations the timeline and the overlay use.
void snd_close();
void snd_update();
void snd_set_paused(bool paused);
float snd_cpu_usage();      // percent
int snd_channels_playing();

// Section type `sound`.
void sound_load();
void sound_init();
void sound_exec();
void sound_end();
