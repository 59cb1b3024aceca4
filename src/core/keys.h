// Key codes of keys_down: SDL2 scancodes, which are below KEY_COUNT (512).
// The names the demo-control, free-camera and image-editing keys use.
#pragma once

#include <SDL2/SDL_scancode.h>

#include "core/core.h"

enum KeyCode {
    KEY_ESCAPE = SDL_SCANCODE_ESCAPE,
    KEY_RETURN = SDL_SCANCODE_RETURN,
    KEY_SPACE = SDL_SCANCODE_SPACE,
    KEY_F1 = SDL_SCANCODE_F1,
    KEY_F2 = SDL_SCANCODE_F2,
    KEY_F3 = SDL_SCANCODE_F3,
    KEY_LALT = SDL_SCANCODE_LALT,
    KEY_LSHIFT = SDL_SCANCODE_LSHIFT,
    KEY_LCTRL = SDL_SCANCODE_LCTRL,
    KEY_UP = SDL_SCANCODE_UP,
    KEY_DOWN = SDL_SCANCODE_DOWN,
    KEY_LEFT = SDL_SCANCODE_LEFT,
    KEY_RIGHT = SDL_SCANCODE_RIGHT,
};

// Letters 'a'..'z' and digits '0'..'9' as key codes.
constexpr int key_letter(char c) { return SDL_SCANCODE_A + (c - 'a'); }
constexpr int key_digit(char c) { return c == '0' ? SDL_SCANCODE_0 : SDL_SCANCODE_1 + (c - '1'); }
// True while the key is held.
inline bool key_held(int code) { return code >= 0 && code < KEY_COUNT && keys_down[code]; }
