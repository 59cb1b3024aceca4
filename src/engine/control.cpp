// Demo control: every event that reaches the engine (keys, the window's close
// button, network events), the playback operations shared with the remote
// protocol, and the per-frame mouse state.
#include <SDL2/SDL.h>

#include <cstdio>

#include "engine/core.h"
#include "gfx/gfx.h"
#include "remote/remote.h"
#include "sound/sound.h"

// The key codes are the window system's scancodes.
namespace {
struct KeyPair {
    int code, scancode;
};
constexpr KeyPair key_pairs[] = {
    {KEY_ESCAPE, SDL_SCANCODE_ESCAPE},
    {KEY_RETURN, SDL_SCANCODE_RETURN},
    {KEY_SPACE, SDL_SCANCODE_SPACE},
    {KEY_F1, SDL_SCANCODE_F1},
    {KEY_F2, SDL_SCANCODE_F2},
    {KEY_F3, SDL_SCANCODE_F3},
    {KEY_LALT, SDL_SCANCODE_LALT},
    {KEY_LSHIFT, SDL_SCANCODE_LSHIFT},
    {KEY_LCTRL, SDL_SCANCODE_LCTRL},
    {KEY_UP, SDL_SCANCODE_UP},
    {KEY_DOWN, SDL_SCANCODE_DOWN},
    {KEY_LEFT, SDL_SCANCODE_LEFT},
    {KEY_RIGHT, SDL_SCANCODE_RIGHT},
    {key_letter('a'), SDL_SCANCODE_A},
    {key_letter('z'), SDL_SCANCODE_Z},
    {key_digit('1'), SDL_SCANCODE_1},
    {key_digit('9'), SDL_SCANCODE_9},
    {key_digit('0'), SDL_SCANCODE_0},
};
constexpr bool key_codes_match() {
    for (const KeyPair& p : key_pairs)
        if (p.code != p.scancode) return false;
    return true;
}
static_assert(key_codes_match(), "key codes follow SDL's scancodes");
}  // namespace

namespace {

void sound_paused(bool paused) {
    if (cfg.sound) snd_set_paused(paused);
}

// The playback keys of debug mode. While loading they do nothing: the
// loader owns the queue and the state until the main loop starts playing.
void playback_key(int key) {
    if (key == KEY_SPACE) {
        if (play_state == PLAY_PLAYING) demo_pause(); else demo_play();
    } else if (key == KEY_F2) {
        demo_rewind();
    } else if (key == KEY_F3) {
        demo_forward();
    } else if (key == KEY_F1) {
        demo_restart();
    }
}

void key_down(int key) {
    if (key == KEY_ESCAPE) {
        quit_requested = true;
        return;
    }
    if (key == key_letter('s')) {
        take_screenshot();
        return;
    }
    if (cfg.debug) {
        if (key == key_letter('f')) {
            cfg.fps ^= 1;
            cfg.timing = 0;
        } else if (key == key_letter('t')) {
            cfg.fps = 0;
            cfg.timing ^= 1;
        } else if (key == KEY_RETURN) {
            printf("%f\n", demo_time);
            fflush(stdout);
        } else if (play_state != PLAY_LOADING) {
            playback_key(key);
        }
    }
    if (key >= 0 && key < KEY_COUNT) keys_down[key] = true;
}

void key_up(int key) {
    if ((key == KEY_F2 || key == KEY_F3) && play_state != PLAY_LOADING) {
        if (play_state & PLAY_PAUSED) demo_pause(); else demo_play();
    }
    if (key >= 0 && key < KEY_COUNT) keys_down[key] = false;
}

}  // namespace

void event_dispatch(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
            // Auto-repeat would restart or toggle again while a key is held.
            if (!event.key.repeat) key_down(event.key.keysym.scancode);
            break;
        case SDL_KEYUP:
            key_up(event.key.keysym.scancode);
            break;
        case SDL_QUIT:
            quit_requested = true;
            break;
        default:
            if (event.type >= SDL_USEREVENT && !watch_event(event)) remote_event(event);
            break;
    }
}

// The play-state changes are traced with the demo time (debug mode), so that
// a tool driving the engine can wait for them instead of guessing.
void demo_play() {
    if (play_state == PLAY_PLAYING) return;
    play_state = PLAY_PLAYING;
    timeline_rebuild();
    sound_paused(false);
    log_trace("Vantor: playing from %f", demo_time);
}

void demo_pause() {
    time_step = 0;
    play_state = PLAY_PAUSED;
    sound_paused(true);
    log_trace("Vantor: paused at %f", demo_time);
}

void demo_rewind() {
    play_state = (play_state & PLAY_PAUSED) | PLAY_REWIND;
    sound_paused(true);
}

void demo_forward() {
    play_state = (play_state & PLAY_PAUSED) | PLAY_FORWARD;
    sound_paused(true);
}

void demo_restart() {
    play_state = PLAY_PLAYING;
    if (cfg.sound) {
        snd_close();
        sound_start();
    }
    timeline_reset();
    timeline_rebuild();
    clock_reset();
    log_trace("Vantor: restarted at %f", demo_time);
}

const char* const HUD_STATE_NAMES[6] = {"play",   "play - RW",   "play - FF",
                                        "paused", "paused - RW", "paused - FF"};

const char* hud_state_name(int state) {
    int base = (state & PLAY_PAUSED) ? 3 : 0;
    if (state & PLAY_REWIND) return HUD_STATE_NAMES[base + 1];
    if (state & PLAY_FORWARD) return HUD_STATE_NAMES[base + 2];
    return HUD_STATE_NAMES[base];
}

void mouse_update() {
    int x = 0, y = 0;
    Uint32 buttons = SDL_GetMouseState(&x, &y);
    mouse_buttons = static_cast<uint8_t>(buttons);
    mouse_offset_x = cfg.gl_width / 2 - x;
    mouse_offset_y = cfg.gl_height / 2 - y;
    if (buttons & SDL_BUTTON(SDL_BUTTON_LEFT)) {
        SDL_ShowCursor(0);
        if (SDL_Window* w = SDL_GL_GetCurrentWindow()) SDL_WarpMouseInWindow(w, cfg.gl_width / 2, cfg.gl_height / 2);
    } else if (cfg.debug) {
        SDL_ShowCursor(1);
    }
}
