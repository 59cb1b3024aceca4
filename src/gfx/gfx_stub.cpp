// Placeholder bodies until the graphics platform lands.
#include "gfx/gfx.h"

void video_init() {}
void video_quit() {}
void frame_begin(bool) {}
void frame_end() {}
void frame_present() {}
void tex_reset_binding() {}
void record_frame() {}
void take_screenshot() {}
void savebuffer_load() {}
void savebuffer_exec() {}
void renderbuffer_load() {}
void renderbuffer_exec() {}
