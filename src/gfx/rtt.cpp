// Render-to-texture: the screen, glow and ten numbered buffer textures, the
// per-frame begin/end/present steps (with the low-quality upscale and the
// letterbox lines).
#include "gfx/gfx_internal.h"  // first: GLEW before any GL header

#include <SDL2/SDL.h>
#include <GL/glu.h>

#include <cmath>


int screen_texture = -1;
int glow_texture = -1;
int rtt_buffers[RTT_BUFFER_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

namespace {

int make_rtt_texture(uint32_t flags) {
    const int slot = tex_new_buffer(cfg.gl_rttWidth, cfg.gl_rttHeight, GL_RGB, 3);
    tex_set_flags(slot, flags);
    tex_upload(slot, 0);
    return slot;
}

// GL_FOG was on when frame_end began; frame_present turns it on again.
bool fog_held = false;

}  // namespace

void rtt_init() {
    if (cfg.gl_rttWidth < cfg.gl_width || cfg.gl_rttHeight < cfg.gl_height) cfg.gl_lowquality = 1;
    // A panoramic picture taller than the buffers (a wide, low window) would be
    // copied past their edges: it is drawn at buffer size and scaled up too.
    const float aspect = render_aspect_ratio(cfg.gl_panoramic != 0);
    if (cfg.gl_panoramic &&
        static_cast<int>(std::ceil(static_cast<float>(cfg.gl_width) / aspect)) > cfg.gl_rttHeight) {
        cfg.gl_lowquality = 1;
    }
    render_geometry.aspectRatio = aspect;
    GeometryInput in{cfg.gl_width, cfg.gl_height, cfg.gl_panoramic != 0, cfg.gl_lowquality != 0,
                     cfg.gl_rttWidth, cfg.gl_rttHeight};
    render_geometry = render_geometry_compute(in, aspect);

    screen_texture = make_rtt_texture(TEX_LINEAR);
    glow_texture = make_rtt_texture(TEX_LINEAR);
    for (int i = 0; i < RTT_BUFFER_COUNT; ++i) rtt_buffers[i] = make_rtt_texture(TEX_MODULATE);
}

void rtt_copy() {
    const RenderGeometry& g = render_geometry;
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, g.vpX, g.vpY, g.vpWidth, g.vpHeight);
}

void frame_begin(bool clear) {
    const RenderGeometry& g = render_geometry;
    if (cfg.gl_lowquality) glViewport(0, 0, cfg.gl_rttWidth, cfg.gl_rttHeight);
    else glViewport(g.vpX, g.vpY, g.vpWidth, g.vpHeight);
    if (clear) {
        GLbitfield bits = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
        if (cfg.gl_stencil > 0) bits |= GL_STENCIL_BUFFER_BIT;
        glClear(bits);
    }
    gl_default_state();
}

void frame_end() {
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        log_warning("Error in OpenGL: %s", reinterpret_cast<const char*>(gluErrorString(error)));
    }
    // A fog section's fog belongs to the picture, not to the upscale, the
    // letterbox lines or the overlay: off until the frame has been presented.
    fog_held = glIsEnabled(GL_FOG) == GL_TRUE;
    if (fog_held) glDisable(GL_FOG);
    const RenderGeometry& g = render_geometry;
    if (cfg.gl_lowquality) {
        tex_bind(screen_texture);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, cfg.gl_rttWidth, cfg.gl_rttHeight);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 1, 0, 1, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        if (cfg.gl_panoramic) {
            glViewport(0, static_cast<int>((cfg.gl_height - g.lowQualityHeight) * 0.5), cfg.gl_width,
                       g.lowQualityHeight);
        } else {
            glViewport(0, 0, cfg.gl_width, cfg.gl_height);
        }
        // The depth buffer still holds the scene: without this the scene's
        // near geometry would punch holes into the upscaled picture.
        glDisable(GL_DEPTH_TEST);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(0, 0);
        glTexCoord2f(1, 0);
        glVertex2f(1, 0);
        glTexCoord2f(1, 1);
        glVertex2f(1, 1);
        glTexCoord2f(0, 1);
        glVertex2f(0, 1);
        glEnd();
        glEnable(GL_DEPTH_TEST);
        return;
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, cfg.gl_width, 0, cfg.gl_height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glViewport(0, 0, cfg.gl_width, cfg.gl_height);
    if (cfg.gl_panoramic) {
        glDisable(GL_TEXTURE_2D);
        const float c = cfg.debug ? 1.0f : 0.0f;
        glColor4f(c, c, c, 0);
        // Through pixel centres, so that exactly the row below and the row
        // above the picture are drawn.
        const float below = g.vpY - 1 + 0.5f, above = g.vpY + g.vpHeight + 0.5f;
        glBegin(GL_LINES);
        glVertex2f(0, below);
        glVertex2f(static_cast<float>(g.vpWidth), below);
        glVertex2f(0, above);
        glVertex2f(static_cast<float>(g.vpWidth), above);
        glEnd();
        glEnable(GL_TEXTURE_2D);
    }
}

void frame_present() {
    screenshot_capture_pending();
    glFlush();
    if (SDL_Window* w = video_window()) SDL_GL_SwapWindow(w);
    if (fog_held) glEnable(GL_FOG);
    fog_held = false;
}

