// Graphics platform: video and GL start-up, default state and drawing helpers,
// render-to-texture buffers and frame steps, textures, TGA capture, bitmap font.
#pragma once

#include "core/core.h"

// Video (window, GL context, capabilities).
void video_init();
void video_quit();

// Frame steps.
void frame_begin(bool clear);
void frame_end();
void frame_present();

// Textures.
void tex_reset_binding();

// Capture.
void record_frame();
void take_screenshot();

// Section types.
void savebuffer_load();
void savebuffer_exec();
void renderbuffer_load();
void renderbuffer_exec();
