// Configuration keys and kernel variables.
#include <strings.h>

#include <cstdio>

#include "core/config.h"

// ===========================================================================
// Kernel variables
// ===========================================================================

Config cfg;

int arg_count = 0;
char** arg_vector = nullptr;
std::string data_folder = ".";
int play_state = PLAY_LOADING;
float demo_time = 0.0f;
float time_step = 0.0f;
float frame_duration = 0.0f;
unsigned frame_count = 0;
float fps_average = 0.0f;
bool quit_requested = false;
float bench_score = 0.0f;
bool keys_down[KEY_COUNT] = {};
int mouse_offset_x = 0, mouse_offset_y = 0;
uint8_t mouse_buttons = 0;
int load_preload_total = 0, load_section_total = 0, load_done = 0;

const ConfigKey config_keys[CONFIG_KEY_COUNT] = {
    {"demo_name", CONFIG_STRING, &cfg.demo_name},
    {"config_dialog", CONFIG_INT, &cfg.config_dialog},
    {"fps", CONFIG_INT, &cfg.fps},
    {"timing", CONFIG_INT, &cfg.timing},
    {"debug", CONFIG_INT, &cfg.debug},
    {"record", CONFIG_INT, &cfg.record},
    {"record_fps", CONFIG_FLOAT, &cfg.record_fps},
    {"compress_tga", CONFIG_INT, &cfg.compress_tga},
    {"loop", CONFIG_INT, &cfg.loop},
    {"sound", CONFIG_INT, &cfg.sound},
    {"bpm", CONFIG_FLOAT, &cfg.bpm},
    {"bench", CONFIG_INT, &cfg.bench},
    {"demo_start", CONFIG_FLOAT, &cfg.demo_start},
    {"demo_end", CONFIG_FLOAT, &cfg.demo_end},
    {"slave", CONFIG_INT, &cfg.slave},
    {"gl_fullscreen", CONFIG_INT, &cfg.gl_fullscreen},
    {"gl_panoramic", CONFIG_INT, &cfg.gl_panoramic},
    {"gl_info", CONFIG_INT, &cfg.gl_info},
    {"gl_width", CONFIG_INT, &cfg.gl_width},
    {"gl_height", CONFIG_INT, &cfg.gl_height},
    {"gl_bpp", CONFIG_INT, &cfg.gl_bpp},
    {"gl_zbuffer", CONFIG_INT, &cfg.gl_zbuffer},
    {"gl_stencil", CONFIG_INT, &cfg.gl_stencil},
    {"gl_accum", CONFIG_INT, &cfg.gl_accum},
    {"gl_multisampling", CONFIG_INT, &cfg.gl_multisampling},
    {"gl_rttWidth", CONFIG_INT, &cfg.gl_rttWidth},
    {"gl_rttHeight", CONFIG_INT, &cfg.gl_rttHeight},
    {"gl_lowquality", CONFIG_INT, &cfg.gl_lowquality},
    {"gl_gamma", CONFIG_FLOAT, &cfg.gl_gamma},
    {"texture_detail", CONFIG_INT, &cfg.texture_detail},
    {"slave_address", CONFIG_STRING, &cfg.slave_address},
    {"slave_port", CONFIG_INT, &cfg.slave_port},
    {"texture_compression", CONFIG_INT, &cfg.texture_compression},
    {"watch", CONFIG_INT, &cfg.watch},
    {"record_pipe", CONFIG_STRING, &cfg.record_pipe},
    {"record_subframes", CONFIG_INT, &cfg.record_subframes},
    {"record_shutter", CONFIG_FLOAT, &cfg.record_shutter},
    {"preview_port", CONFIG_INT, &cfg.preview_port},
};

int config_key_find(const char* name) {
    for (int i = 0; i < CONFIG_KEY_COUNT; i++) {
        if (strcasecmp(config_keys[i].name, name) == 0) return i;
    }
    return -1;
}

bool config_set(const char* key, const char* value) {
    int i = config_key_find(key);
    if (i < 0) return false;
    const ConfigKey& k = config_keys[i];
    switch (k.type) {
        case CONFIG_INT: {
            int v;
            if (sscanf(value, "%d", &v) == 1) *static_cast<int*>(k.variable) = v;
            break;
        }
        case CONFIG_FLOAT: {
            float v;
            if (sscanf(value, "%f", &v) == 1) *static_cast<float*>(k.variable) = v;
            break;
        }
        default:
            *static_cast<std::string*>(k.variable) = value;
            break;
    }
    return true;
}

