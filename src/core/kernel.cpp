// The engine's spine: command line, kernel variables and configuration keys,
// start-up and orderly shutdown, and the plain whole-file reader.
#include <SDL2/SDL.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "gfx/gfx.h"
#include "remote/remote.h"
#include "sound/sound.h"

// ===========================================================================
// Kernel variables
// ===========================================================================

Config cfg;

// Kept by parse_command_line so that other code can read the original command line.
int arg_count = 0;
char** arg_vector = nullptr;
// Folder that kernel_init changes into; "." until parse_command_line replaces it with the first
// argument or the program's own folder.
std::string data_folder = ".";
int play_state = PLAY_LOADING;
float demo_time = 0.0f;
float time_step = 0.0f;
float frame_duration = 0.0f;
unsigned frame_count = 0;
float fps_average = 0.0f;
bool quit_requested = false;
float bench_score = 0.0f;
// Indexed by key code (SDL scancode), so every code must be below KEY_COUNT; key_held checks that
// range before reading.
bool keys_down[KEY_COUNT] = {};
int mouse_offset_x = 0, mouse_offset_y = 0;
uint8_t mouse_buttons = 0;
int load_preload_total = 0, load_section_total = 0, load_done = 0;

// Maps each configuration name a script may set to its type and the cfg field it writes;
// config_set casts the pointer by the listed type, so each entry's type must match its field.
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
};

// Linear, case-insensitive search returning the index of the first matching name, or -1; "FPS"
// finds the same key as "fps".
int config_key_find(const char* name) {
    for (int i = 0; i < CONFIG_KEY_COUNT; i++) {
        if (strcasecmp(config_keys[i].name, name) == 0) return i;
    }
    return -1;
}

// Returns false only for an unknown key. A known key whose number does not parse keeps its old
// value but still counts as set, so "fps abc" changes nothing and reports no error.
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
        // String keys take the whole value, inner spaces included.
        default:
            *static_cast<std::string*>(k.variable) = value;
            break;
    }
    return true;
}

// ===========================================================================
// Start-up
// ===========================================================================

namespace {
// Record which parts engine_init brought up, so engine_shutdown undoes only those; shut_down turns
// any second shutdown call into a no-op.
bool video_up = false;
bool events_up = false;
bool sound_up = false;
bool shut_down = false;
}  // namespace

// A first argument names the data folder outright; otherwise the folder is argv[0] up to its last
// slash, or "." when argv[0] has no slash.
void parse_command_line(int argc, char** argv) {
    arg_count = argc;
    arg_vector = argv;
    if (argc > 1) {
        data_folder = argv[1];
        return;
    }
    const char* program = argc > 0 && argv[0] ? argv[0] : "";
    const char* slash = strrchr(program, '/');
    data_folder = slash ? std::string(program, slash - program) : std::string(".");
    if (data_folder.empty()) data_folder = "/";  // a program at the root: "/vantor"
}

// Video defaults, set before any script is read so that the scripts' gl_ keys override them.
void video_defaults() {
    cfg.gl_fullscreen = 0;
    cfg.gl_panoramic = 1;
    cfg.gl_gamma = 1.0f;
    cfg.gl_info = 0;
    cfg.gl_lowquality = 0;
    cfg.gl_width = 640;
    cfg.gl_height = 480;
    cfg.gl_bpp = 32;
    cfg.gl_zbuffer = 16;
    cfg.gl_stencil = 0;
    cfg.gl_accum = 0;
    cfg.gl_multisampling = 0;
    cfg.gl_rttWidth = 1024;
    cfg.gl_rttHeight = 512;
    video_set_aspect_default();
}

// Puts every cfg field in its default state and empties the section list before scripts are
// discovered, so configuration lines in the scripts overwrite these values.
void kernel_init() {
    cfg.record_fps = 25.0f;
    cfg.demo_name = "Maltrove";
    cfg.bpm = 120.0f;
    cfg.config_dialog = 0;
    cfg.fps = 0;
    cfg.demo_start = 0.0f;
    cfg.timing = 0;
    cfg.debug = 0;
    cfg.demo_end = 20.0f;
    cfg.record = 0;
    cfg.loop = 0;
    cfg.sound = 1;
    cfg.bench = 0;
    cfg.slave = 0;
    cfg.slave_address = "127.0.0.1";
    cfg.slave_port = 28000;
    section_list_clear();
    log_trace("dkernel: variables inited to default state.\n");
    video_defaults();
    log_trace("OpenGL environment created.\n");
    // After this, scripts and every later relative path, such as the "video" folder, resolve
    // against the data folder. Outside debug mode log_error ends the process, so the return is
    // reached only in debug mode, and then no scripts are read.
    if (chdir(data_folder.c_str()) != 0) {
        log_error("Data folder not found: '%s'", data_folder.c_str());
        return;
    }
    script_discover(".");
    log_trace("Scripts loaded\n");
}

// Brings up video, then events and timer, then sound and network as the scripts' configuration
// asks, then runs the loader; the clock is reset last so that demo time starts after loading.
void engine_init() {
    shut_down = false;
    video_init();
    video_up = true;
    if (!SDL_GL_GetCurrentContext()) {
        // Reported already; even in debug mode nothing can run without a GL context.
        engine_shutdown();
        exit(1);
    }
    // The event queue: SDL's own, fed by its timer and event threads and by the
    // network listener.
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        log_error("FE: can't create a mutex");
        return;
    }
    if (SDL_InitSubSystem(SDL_INIT_TIMER) != 0) {
        log_error("FE: can't add a timer");
        return;
    }
    events_up = true;
    if (cfg.sound) {
        sound_start();
        sound_up = true;
    }
    if (cfg.slave) net_init();
    // The negated test also catches a value that is not a number, which fails "> 0" like zero or a
    // negative rate.
    if (cfg.record && !(cfg.record_fps > 0)) {
        log_error("Recording: record_fps must be above 0 (it is %g); recording at 25", cfg.record_fps);
        cfg.record_fps = 25.0f;
    }
    timeline_reset();
    loader_run();
    overlay_init();
    if (cfg.record) recording_folder_prepare();
    clock_reset();
}

// Recorded frames go to "video/" below the data folder. Recording into a
// folder that does not exist would silently lose every frame, so the engine
// creates it, and says so when it cannot.
void recording_folder_prepare() {
    struct stat st;
    // An existing folder is used as it is; a plain file named "video" makes mkdir fail, and the
    // system's reason is logged.
    if (stat("video", &st) == 0 && S_ISDIR(st.st_mode)) return;
    if (mkdir("video", 0755) != 0) log_error("Recording: cannot create the folder 'video': %s", strerror(errno));
}

// Undoes only what the up flags record, so it also works after a partial start-up, as on
// engine_init's missing-context path; once it has run, later calls return at once.
void engine_shutdown() {
    if (shut_down) return;
    shut_down = true;
    if (cfg.sound && sound_up) {
        snd_close();
        sound_up = false;
    }
    if (video_up) {
        video_quit();
        video_up = false;
    }
    net_close();
    // The guard avoids dividing by zero. Example: 3000 frames over 30 seconds is 100 frames per
    // second, scored 100 × 166.66667 = 16666.67.
    if (cfg.bench && demo_time > 0) {
        bench_score = frame_count / demo_time * 166.66667f;
        printf("Score: %.2f\n", bench_score);
        fflush(stdout);
    }
    events_up = false;
    // SDL_Quit also closes the event and timer subsystems that engine_init started.
    SDL_Quit();
}

// The order matters: section types exist before scripts are parsed, the data folder is known
// before kernel_init changes into it, and the scripts' cfg.sound, cfg.slave and cfg.record are set
// before engine_init reads them.
int vantor_main(int argc, char** argv) {
    engine_types_register();
    log_trace("Vantor: Starting up...\n");
    parse_command_line(argc, argv);
    log_trace("Vantor: Got arguments\n");
    kernel_init();
    log_trace("Vantor: Scripts Loaded\n");
    if (cfg.slave) {
        log_trace("Vantor: Running in network slave mode\n");
    } else {
        log_trace("Vantor: Running in standalone mode\n");
    }
    // The configuration dialog phase does nothing.
    log_trace("Vantor: Config Dialog executed\n");
    engine_init();
    log_trace("Vantor: Engine inited successfully\n");
    main_loop();
    log_trace("Vantor: Main loop ended successfully\n");
    engine_shutdown();
    log_trace("Vantor: Engine closed\n");
    return 0;
}

// ===========================================================================
// Plain files
// ===========================================================================

namespace {

// Opens a plain file and measures it by seeking to its end; logs and gives
// null when it cannot be opened or measured (a folder opens but has no size).
FILE* open_measured(const char* path, long& size) {
    // size stays -1 when the seek fails, and the check below treats that as an error.
    FILE* f = fopen(path, "rb");
    size = -1;
    if (f && fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    if (!f || size < 0) {
        if (f) fclose(f);
        log_error("loadFile: File error: '%s'", path);
        return nullptr;
    }
    return f;
}

}  // namespace

// Returns a zero-filled buffer one byte longer than the file, so its text always ends in a NUL;
// the caller releases it with free. A short read is logged but the buffer is still returned, and
// *size_out holds the bytes actually read.
char* loadFile(const char* path, long* size_out) {
    long size;
    FILE* f = open_measured(path, size);
    if (!f) return nullptr;
    // open_measured leaves the position at the end of the file, so it must be rewound before
    // reading.
    fseek(f, 0, SEEK_SET);
    char* buffer = static_cast<char*>(calloc(static_cast<size_t>(size) + 1, 1));
    if (!buffer) {
        fclose(f);
        log_error("loadFile: Memory error");
        return nullptr;
    }
    size_t got = fread(buffer, 1, static_cast<size_t>(size), f);
    fclose(f);
    if (got != static_cast<size_t>(size)) log_error("loadFile: Reading error");
    if (size_out) *size_out = static_cast<long>(got);
    return buffer;
}

// Returns -1 when the file cannot be opened or measured, a folder included.
long file_size(const char* path) {
    long size;
    FILE* f = open_measured(path, size);
    if (f) fclose(f);
    return size;
}
