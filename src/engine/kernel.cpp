// The engine's spine: command line, start-up and orderly shutdown.
#include <SDL2/SDL.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/commands.h"
#include "engine/core.h"
#include "gfx/gfx.h"
#include "remote/remote.h"
#include "sound/sound.h"

// ===========================================================================
// Start-up
// ===========================================================================

namespace {
// Fatal errors shut the engine down before they are printed.
const bool shutdown_registered = (log_set_engine_shutdown(engine_shutdown), true);
bool video_up = false;
bool events_up = false;
bool sound_up = false;
bool shut_down = false;
}  // namespace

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

void video_defaults() {
    config_reset(CONFIG_RESET_VIDEO);
    video_set_aspect_default();
}

void kernel_init() {
    config_reset(CONFIG_RESET_KERNEL);
    section_list_clear();
    log_trace("dkernel: variables inited to default state.\n");
    video_defaults();
    log_trace("OpenGL environment created.\n");
    if (chdir(data_folder.c_str()) != 0) {
        log_error("Data folder not found: '%s'", data_folder.c_str());
        return;
    }
    script_discover(".");
    config_overrides_apply();
    log_trace("Scripts loaded\n");
}

void engine_init() {
    shut_down = false;
    video_init();
    video_up = true;
    if (!SDL_GL_GetCurrentContext()) {
        // Reported already; even in debug mode nothing can run without a GL context.
        engine_shutdown();
        exit(1);
    }
    if (gl_state_guard_install()) log_trace("GL state guard on\n");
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
    if (cfg.record && !(cfg.record_fps > 0)) {
        const float fallback = Config().record_fps;
        log_error("Recording: record_fps must be above 0 (it is %g); recording at %g", cfg.record_fps, fallback);
        cfg.record_fps = fallback;
    }
    if (cfg.record && (cfg.record_subframes < 1 || cfg.record_subframes > 256)) {
        log_error("Recording: record_subframes must be 1 to 256 (it is %d); recording without sub-frames",
                  cfg.record_subframes);
        cfg.record_subframes = 1;
    }
    if (cfg.record && !(cfg.record_shutter > 0 && cfg.record_shutter <= 1)) {
        log_error("Recording: record_shutter must be above 0 and at most 1 (it is %g); recording with 1",
                  cfg.record_shutter);
        cfg.record_shutter = 1.0f;
    }
    timeline_reset();
    loader_run();
    overlay_init();
    if (cfg.record && !cfg.record_pipe.empty()) record_stream_open(cfg.record_pipe.c_str());
    else if (cfg.record) recording_folder_prepare();
    watch_start();
    preview_start();
    clock_reset();
}

// Recorded frames go to "video/" below the data folder. Recording into a
// folder that does not exist would silently lose every frame, so the engine
// creates it, and says so when it cannot.
void recording_folder_prepare() {
    struct stat st;
    if (stat("video", &st) == 0 && S_ISDIR(st.st_mode)) return;
    if (mkdir("video", 0755) != 0) log_error("Recording: cannot create the folder 'video': %s", strerror(errno));
}

void engine_shutdown() {
    if (shut_down) return;
    shut_down = true;
    // After an error the frames already waiting are of no use to anyone.
    record_stream_close(false);
    if (cfg.sound && sound_up) {
        snd_close();
        sound_up = false;
    }
    if (video_up) {
        preview_stop();
        video_quit();
        video_up = false;
    }
    net_close();
    watch_stop();
    if (cfg.bench && demo_time > 0) {
        bench_score = frame_count / demo_time * 166.66667f;
        printf("Score: %.2f\n", bench_score);
        fflush(stdout);
    }
    events_up = false;
    SDL_Quit();
}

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
    // The last recorded frames are written before the engine says it ended
    // well; a frame that could not be written is an error.
    record_stream_close(true);
    log_trace("Vantor: Main loop ended successfully\n");
    engine_shutdown();
    log_trace("Vantor: Engine closed\n");
    return 0;
}

