// Configuration keys and kernel variables: the values scripts set and the
// state of the running demo (clock, play state, input). Plain data, no
// platform: every layer may include this header.
//
// Everything here runs on the main thread. Kernel variables are plain globals,
// as the rest of the engine reads them every frame.
#pragma once

#include <cstdint>
#include <string>

// ===========================================================================
// Configuration keys
// ===========================================================================

enum { CONFIG_INT = 0, CONFIG_FLOAT = 1, CONFIG_STRING = 2 };

// When a key goes back to its default: with the kernel variables at start-up
// (kernel_init), with the video keys (video_defaults), or never (it keeps the
// value it starts the process with until a script sets it).
enum { CONFIG_KEPT = 0, CONFIG_RESET_KERNEL = 1, CONFIG_RESET_VIDEO = 2 };

struct ConfigKey {
    const char* name;  // as written in scripts, matched ignoring case
    int type;          // CONFIG_INT, CONFIG_FLOAT or CONFIG_STRING
    void* variable;    // int*, float* or std::string*: a member of cfg
    int reset;         // CONFIG_KEPT, CONFIG_RESET_KERNEL or CONFIG_RESET_VIDEO
};

constexpr int CONFIG_KEY_COUNT = 38;
extern const ConfigKey config_keys[CONFIG_KEY_COUNT];

// The values scripts set. Names are the script keys; each member's
// initialiser is its key's default, written only here (config_reset).
struct Config {
    std::string demo_name = "Maltrove";
    int config_dialog = 0;
    int fps = 0;
    int timing = 0;
    int debug = 0;
    int record = 0;
    float record_fps = 25.0f;
    int compress_tga = 0;
    int loop = 0;
    int sound = 1;
    float bpm = 120.0f;
    int bench = 0;
    float demo_start = 0.0f;  // seconds
    float demo_end = 20.0f;   // seconds; 0 = no end
    int slave = 0;
    int gl_fullscreen = 0;
    int gl_panoramic = 1;
    int gl_info = 0;
    int gl_width = 640;
    int gl_height = 480;
    int gl_bpp = 32;
    int gl_zbuffer = 16;
    int gl_stencil = 0;
    int gl_accum = 0;
    int gl_multisampling = 0;
    int gl_rttWidth = 1024;
    int gl_rttHeight = 512;
    int gl_lowquality = 0;
    float gl_gamma = 1.0f;
    int texture_detail = 5;
    std::string slave_address = "127.0.0.1";  // the listener's address; "0.0.0.0": every network
    int slave_port = 28000;
    int texture_compression = 1;  // upload pictures compressed when the driver can
    int watch = 0;  // 1: files saved below the data folder are reloaded while the demo plays
    // While recording: a file or pipe ("/dev/fd/N" for an inherited descriptor)
    // that receives the frames as raw pixels instead of "video/"; empty: files.
    std::string record_pipe;
    int record_subframes = 1;    // sub-frames averaged into each recorded frame (1 to 256)
    float record_shutter = 1.0f; // part of a frame's time the sub-frames spread over (0, 1]
    int preview_port = 0;  // loopback port of the preview channel (docs/remote.md); 0: off
};
extern Config cfg;

// Sets every key whose `reset` is `group` back to its default.
void config_reset(int group);
// Index of a key in config_keys (ignoring case), or -1.
int config_key_find(const char* name);
// Reads `value` into the key's variable by its type; a value that does not
// scan leaves the variable unchanged. Returns true when the key exists.
bool config_set(const char* key, const char* value);

// Values given on the command line (`vantor --set KEY=VALUE`): they win over
// the scripts' lines, at start-up and when a saved script is read again.
// config_override_add keeps one (false, with `error`, for text that is not
// KEY=VALUE or an unknown key); config_overrides_apply sets them all, in the
// order given.
bool config_override_add(const std::string& assignment, std::string& error);
void config_overrides_apply();
void config_overrides_clear();

// ===========================================================================
// Kernel variables
// ===========================================================================

enum PlayState {
    PLAY_LOADING = 0,
    PLAY_PLAYING = 2,
    PLAY_PAUSED = 4,
    PLAY_REWIND = 8,    // bit
    PLAY_FORWARD = 16,  // bit
};

extern int arg_count;
extern char** arg_vector;
extern std::string data_folder;
extern int play_state;
extern float demo_time;       // seconds
extern float time_step;       // seconds advanced by the current frame, 0 when not playing
extern float frame_duration;  // seconds, real duration of the last frame
extern unsigned frame_count;  // frames since the last timeline reset
extern float fps_average;
extern bool quit_requested;
extern float bench_score;     // computed at shutdown when cfg.bench is set

constexpr int KEY_COUNT = 512;
extern bool keys_down[KEY_COUNT];  // key codes: KEY_* in gfx/gfx.h
extern int mouse_offset_x, mouse_offset_y;
extern uint8_t mouse_buttons;

extern int load_preload_total, load_section_total, load_done;

