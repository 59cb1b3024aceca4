// Render-to-texture: the screen, glow and ten numbered buffer textures, the
// per-frame begin/end/present steps (with the low-quality upscale and the
// letterbox lines), and the saveBuffer and renderBuffer section types.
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

// A param read as a buffer number; `valid` tells whether it lies in lo..9.
struct BufferParam {
    int number = 0;
    bool valid = false;
};
BufferParam buffer_param(float value, int lo) {
    BufferParam b;
    if (std::isfinite(value) && value > -2147483648.0f && value < 2147483648.0f) {
        b.number = static_cast<int>(value);
    } else {
        b.number = value > 0 ? 2147483647 : (value < 0 ? -2147483647 - 1 : 0);
    }
    b.valid = std::isfinite(value) && b.number >= lo && b.number < RTT_BUFFER_COUNT;
    return b;
}

struct RenderBufferState : TypeState {
    int buffer = 0;       // -1: no texture
    bool valid = false;   // false after a refused load (debug mode): draws nothing
};
struct SaveBufferState : TypeState {
    int buffer = 0;
    bool valid = false;
};

bool flag_param(const Section& s, int index) { return s.params[index] == 1.0f; }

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

void renderbuffer_load() {
    Section& s = *current_section;
    RenderBufferState* st = section_state_make<RenderBufferState>();
    if (s.param_count > 4) {
        section_error("renderBuffer: 4 params required.");
        st->valid = false;
        return;
    }
    const BufferParam b = buffer_param(s.params[0], -1);
    st->buffer = b.number;
    st->valid = b.valid;
    if (!b.valid) section_error("renderBuffer: Invalid texture buffer number: %i", b.number);
}

void renderbuffer_exec() {
    const Section& s = *current_section;
    const RenderBufferState* st = section_state<RenderBufferState>();
    if (flag_param(s, 1)) glClear(GL_COLOR_BUFFER_BIT);
    if (flag_param(s, 2)) glClear(GL_DEPTH_BUFFER_BIT);
    if (!st || !st->valid) return;
    if (!gl_caps.has_shaders && st->buffer == -1) return;
    if (st->buffer >= 0) tex_bind(rtt_buffers[st->buffer]);
    if (s.blend_enabled) {
        glEnable(GL_BLEND);
        glBlendFunc(s.blend_src, s.blend_dst);
    }
    glDisable(GL_DEPTH_TEST);
    const RenderGeometry& g = render_geometry;
    if (flag_param(s, 3)) {
        ortho_push();
        draw_quad_rtt();
        ortho_pop();
    } else {
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(0, 0);
        glTexCoord2f(g.rttCoordU, 0);
        glVertex2f(g.aspectRatio, 0);
        glTexCoord2f(g.rttCoordU, g.rttCoordV);
        glVertex2f(g.aspectRatio, 1);
        glTexCoord2f(0, g.rttCoordV);
        glVertex2f(0, 1);
        glEnd();
    }
    glEnable(GL_DEPTH_TEST);
    if (s.blend_enabled) glDisable(GL_BLEND);
}

void savebuffer_load() {
    Section& s = *current_section;
    SaveBufferState* st = section_state_make<SaveBufferState>();
    if (s.param_count > 3) {
        section_error("saveBuffer: 3 params required.");
        st->valid = false;
        return;
    }
    const BufferParam b = buffer_param(s.params[0], 0);
    st->buffer = b.number;
    st->valid = b.valid;
    if (!b.valid) section_error("saveBuffer: Invalid texture buffer number: %i", b.number);
}

void savebuffer_exec() {
    const Section& s = *current_section;
    const SaveBufferState* st = section_state<SaveBufferState>();
    if (st && st->valid) {
        tex_bind(rtt_buffers[st->buffer]);
        rtt_copy();
    }
    if (flag_param(s, 1)) glClear(GL_COLOR_BUFFER_BIT);
    if (flag_param(s, 2)) glClear(GL_DEPTH_BUFFER_BIT);
}

SectionTypeList gfx_section_types() {
    static const SectionType types[] = {
        {"saveBuffer", nullptr, savebuffer_load, nullptr, savebuffer_exec, nullptr},
        {"renderBuffer", nullptr, renderbuffer_load, nullptr, renderbuffer_exec, nullptr},
    };
    return {types, 2};
}
