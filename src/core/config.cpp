// Configuration keys and kernel variables.
#include <strings.h>

#include <cstdio>
#include <utility>
#include <vector>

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

// Each entry's variable must point at a member of cfg. config_reset turns that address into an
// offset to read the default from a fresh Config, so a pointer outside cfg would read the wrong
// memory.
const ConfigKey config_keys[CONFIG_KEY_COUNT] = {
    {"demo_name", CONFIG_STRING, &cfg.demo_name, CONFIG_RESET_KERNEL},
    {"config_dialog", CONFIG_INT, &cfg.config_dialog, CONFIG_RESET_KERNEL},
    {"fps", CONFIG_INT, &cfg.fps, CONFIG_RESET_KERNEL},
    {"timing", CONFIG_INT, &cfg.timing, CONFIG_RESET_KERNEL},
    {"debug", CONFIG_INT, &cfg.debug, CONFIG_RESET_KERNEL},
    {"record", CONFIG_INT, &cfg.record, CONFIG_RESET_KERNEL},
    {"record_fps", CONFIG_FLOAT, &cfg.record_fps, CONFIG_RESET_KERNEL},
    {"compress_tga", CONFIG_INT, &cfg.compress_tga, CONFIG_KEPT},
    {"loop", CONFIG_INT, &cfg.loop, CONFIG_RESET_KERNEL},
    {"sound", CONFIG_INT, &cfg.sound, CONFIG_RESET_KERNEL},
    {"bpm", CONFIG_FLOAT, &cfg.bpm, CONFIG_RESET_KERNEL},
    {"bench", CONFIG_INT, &cfg.bench, CONFIG_RESET_KERNEL},
    {"demo_start", CONFIG_FLOAT, &cfg.demo_start, CONFIG_RESET_KERNEL},
    {"demo_end", CONFIG_FLOAT, &cfg.demo_end, CONFIG_RESET_KERNEL},
    {"slave", CONFIG_INT, &cfg.slave, CONFIG_RESET_KERNEL},
    {"gl_fullscreen", CONFIG_INT, &cfg.gl_fullscreen, CONFIG_RESET_VIDEO},
    {"gl_panoramic", CONFIG_INT, &cfg.gl_panoramic, CONFIG_RESET_VIDEO},
    {"gl_info", CONFIG_INT, &cfg.gl_info, CONFIG_RESET_VIDEO},
    {"gl_width", CONFIG_INT, &cfg.gl_width, CONFIG_RESET_VIDEO},
    {"gl_height", CONFIG_INT, &cfg.gl_height, CONFIG_RESET_VIDEO},
    {"gl_bpp", CONFIG_INT, &cfg.gl_bpp, CONFIG_RESET_VIDEO},
    {"gl_zbuffer", CONFIG_INT, &cfg.gl_zbuffer, CONFIG_RESET_VIDEO},
    {"gl_stencil", CONFIG_INT, &cfg.gl_stencil, CONFIG_RESET_VIDEO},
    {"gl_accum", CONFIG_INT, &cfg.gl_accum, CONFIG_RESET_VIDEO},
    {"gl_multisampling", CONFIG_INT, &cfg.gl_multisampling, CONFIG_RESET_VIDEO},
    {"gl_rttWidth", CONFIG_INT, &cfg.gl_rttWidth, CONFIG_RESET_VIDEO},
    {"gl_rttHeight", CONFIG_INT, &cfg.gl_rttHeight, CONFIG_RESET_VIDEO},
    {"gl_lowquality", CONFIG_INT, &cfg.gl_lowquality, CONFIG_RESET_VIDEO},
    {"gl_gamma", CONFIG_FLOAT, &cfg.gl_gamma, CONFIG_RESET_VIDEO},
    {"texture_detail", CONFIG_INT, &cfg.texture_detail, CONFIG_KEPT},
    {"slave_address", CONFIG_STRING, &cfg.slave_address, CONFIG_RESET_KERNEL},
    {"slave_port", CONFIG_INT, &cfg.slave_port, CONFIG_RESET_KERNEL},
    {"texture_compression", CONFIG_INT, &cfg.texture_compression, CONFIG_KEPT},
    {"watch", CONFIG_INT, &cfg.watch, CONFIG_RESET_KERNEL},
    {"record_pipe", CONFIG_STRING, &cfg.record_pipe, CONFIG_RESET_KERNEL},
    {"record_subframes", CONFIG_INT, &cfg.record_subframes, CONFIG_RESET_KERNEL},
    {"record_shutter", CONFIG_FLOAT, &cfg.record_shutter, CONFIG_RESET_KERNEL},
    {"preview_port", CONFIG_INT, &cfg.preview_port, CONFIG_RESET_KERNEL},
};

// Linear scan in table order with strcasecmp, so "GL_WIDTH" and "gl_width" both return 18. The
// first match wins, which means the key names must stay distinct when case is ignored.
int config_key_find(const char* name) {
    for (int i = 0; i < CONFIG_KEY_COUNT; i++) {
        if (strcasecmp(config_keys[i].name, name) == 0) return i;
    }
    return -1;
}

// Called with CONFIG_RESET_KERNEL or CONFIG_RESET_VIDEO, it only touches keys of that group and
// leaves every other key as it is.
void config_reset(int group) {
    // A default is the Config member's initialiser: the same member of a fresh
    // record, found at the key's offset into cfg.
    static const Config fresh;
    const char* base = reinterpret_cast<const char*>(&cfg);
    for (const ConfigKey& k : config_keys) {
        if (k.reset != group) continue;
        // The key's byte offset within cfg is applied to fresh. For gl_width, the same offset in
        // fresh holds 640, which is copied back into cfg.gl_width.
        const char* from = reinterpret_cast<const char*>(&fresh) + (static_cast<const char*>(k.variable) - base);
        switch (k.type) {
            case CONFIG_INT: *static_cast<int*>(k.variable) = *reinterpret_cast<const int*>(from); break;
            case CONFIG_FLOAT: *static_cast<float*>(k.variable) = *reinterpret_cast<const float*>(from); break;
            // Every type other than CONFIG_INT and CONFIG_FLOAT is treated as a std::string, which
            // covers CONFIG_STRING.
            default:
                *static_cast<std::string*>(k.variable) = *reinterpret_cast<const std::string*>(from);
                break;
        }
    }
}

// The result only says whether the key exists. Both fps=abc and fps=12 return true, but only the
// second changes cfg.fps. sscanf stops at the first non-numeric character, so "12abc" stores 12.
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


// ===========================================================================
// Command-line overrides
// ===========================================================================

namespace {
// Kept in the order given, duplicates included. Since they are applied in that order, the last
// assignment to a key is the one that stays.
std::vector<std::pair<std::string, std::string>> overrides;
}  // namespace

// The text splits at the first '=', so "record_pipe=a=b" keeps the value "a=b". Only the key is
// checked here; the value is checked when it is applied.
bool config_override_add(const std::string& assignment, std::string& error) {
    const size_t eq = assignment.find('=');
    // npos means there is no '=' at all, and 0 means the key is empty, as in "=5". Both are
    // rejected before any lookup.
    if (eq == std::string::npos || eq == 0) {
        error = "'" + assignment + "' is not KEY=VALUE";
        return false;
    }
    const std::string key = assignment.substr(0, eq);
    if (config_key_find(key.c_str()) < 0) {
        error = "unknown configuration key '" + key + "'";
        return false;
    }
    // An empty value such as "fps=" is accepted and stored. Applying it leaves an int or float key
    // unchanged and empties a string key.
    overrides.emplace_back(key, assignment.substr(eq + 1));
    return true;
}

// Re-applies every override over whatever the scripts set. An override whose value does not scan
// leaves that key as the scripts set it.
void config_overrides_apply() {
    for (const auto& o : overrides) config_set(o.first.c_str(), o.second.c_str());
}

// After this, config_overrides_apply changes nothing until config_override_add stores new
// overrides.
void config_overrides_clear() { overrides.clear(); }
