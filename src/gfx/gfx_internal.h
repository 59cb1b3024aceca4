// Graphics platform internals shared by the files of this folder only.
#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <cstdint>

#include "files/files.h"
#include "gfx/gfx.h"

struct SDL_Window;

// Entry points fetched by the capability probe (before GLEW starts), kept for
// the engine's own calls.
struct GlEntryPoints {
    PFNGLACTIVETEXTUREARBPROC ActiveTextureARB = nullptr;
    PFNGLCLIENTACTIVETEXTUREARBPROC ClientActiveTextureARB = nullptr;
    PFNGLMULTITEXCOORD2FARBPROC MultiTexCoord2fARB = nullptr;
    PFNGLMULTITEXCOORD2FVARBPROC MultiTexCoord2fvARB = nullptr;
    PFNGLMULTITEXCOORD3FARBPROC MultiTexCoord3fARB = nullptr;
    PFNGLMULTITEXCOORD3FVARBPROC MultiTexCoord3fvARB = nullptr;
    PFNGLMULTITEXCOORD4FARBPROC MultiTexCoord4fARB = nullptr;
    PFNGLMULTITEXCOORD4FVARBPROC MultiTexCoord4fvARB = nullptr;
    PFNGLCOMPRESSEDTEXIMAGE2DARBPROC CompressedTexImage2DARB = nullptr;
    PFNGLLOCKARRAYSEXTPROC LockArraysEXT = nullptr;
    PFNGLUNLOCKARRAYSEXTPROC UnlockArraysEXT = nullptr;
    PFNGLBLENDEQUATIONEXTPROC BlendEquationEXT = nullptr;
};
extern GlEntryPoints gl_entry;

// The window, for the buffer swap; null before video_init.
SDL_Window* video_window();

// Writes the screenshot take_screenshot asked for, from the finished frame in
// the back buffer; frame_present calls it before the swap.
void screenshot_capture_pending();

// Reads the window (0, 0, gl_width, gl_height) of the back buffer in a GL
// pixel format with the given row alignment, into `out` (or, with a pixel
// pack buffer bound, into that buffer at offset `out`).
void gfx_read_back(void* out, GLenum format, int alignment);
