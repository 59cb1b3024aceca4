// Placeholder bodies until the sound layer lands.
#include "sound/sound.h"

float beat_level = 0.0f;
void sound_start() {}
void snd_close() {}
void snd_update() {}
void snd_set_paused(bool) {}
float snd_cpu_usage() { return 0.0f; }
int snd_channels_playing() { return 0; }
void sound_load() {}
void sound_init() {}
void sound_exec() {}
void sound_end() {}
