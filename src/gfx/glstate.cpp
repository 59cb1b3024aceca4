// The default GL state every section starts from, and the small drawing
// helpers the effect, image and 3D sections share.
#include "gfx/gfx_internal.h"  // first: GLEW before any GL header

#include <GL/glu.h>


namespace {
// gluErrorString returns unsigned bytes, so the cast lets its text go into the printf-style log
// calls.
const char* gl_error_text(GLenum error) {
    return reinterpret_cast<const char*>(gluErrorString(error));
}
}  // namespace

void gl_default_state() {
    // Taking the pending error first means the check after the state changes reports only what
    // these calls raised; the earlier error is logged only in debug.
    GLenum error = glGetError();
    if (error != GL_NO_ERROR && cfg.debug) {
        log_warning("Error before init OpenGL state: %s", gl_error_text(error));
    }
    // Both matrices end as identity with modelview current, the mode ortho_pop also leaves.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glShadeModel(GL_FLAT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Multisampling is switched on only when the setting asks for it and the card reports it.
    if (cfg.gl_multisampling && gl_caps.multisample) glEnable(GL_MULTISAMPLE_ARB);
    error = glGetError();
    if (error != GL_NO_ERROR) {
        log_error("Error setting OpenGL default state: %s", gl_error_text(error));
    }
    GeometryInput in{cfg.gl_width, cfg.gl_height, cfg.gl_panoramic != 0, cfg.gl_lowquality != 0,
                     cfg.gl_rttWidth, cfg.gl_rttHeight};
    // Passing the current aspectRatio keeps the value rtt_init chose; this only redoes the
    // viewport rectangle and texture extents.
    render_geometry = render_geometry_compute(in, render_geometry.aspectRatio);
}

// Pushes both matrices so ortho_pop can restore the caller's; every push needs exactly one
// ortho_pop.
static void ortho_push(double left, double right, double bottom, double top) {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(left, right, bottom, top, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void ortho_push() { ortho_push(0, 1, 0, 1); }

// Bottom is gl_height and top is 0, so y grows downward: at 640x360, (0, 0) is the top-left pixel.
void ortho_push_window_pixels() { ortho_push(0, cfg.gl_width, cfg.gl_height, 0); }

void ortho_pop() {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

// Spans -0.005 to 1.005, a little past the unit square ortho_push maps onto the viewport; it sets
// no texture coordinates.
void draw_quad() {
    glBegin(GL_QUADS);
    glVertex2f(-0.005f, -0.005f);
    glVertex2f(1.005f, -0.005f);
    glVertex2f(1.005f, 1.005f);
    glVertex2f(-0.005f, 1.005f);
    glEnd();
}

// Samples only the part a viewport copy fills: with the defaults, 0.625 across and 0.703125 up.
void draw_quad_rtt() {
    const float u = render_geometry.rttCoordU, v = render_geometry.rttCoordV;
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(u, 0);
    glVertex2f(1, 0);
    glTexCoord2f(u, v);
    glVertex2f(1, 1);
    glTexCoord2f(0, v);
    glVertex2f(0, 1);
    glEnd();
}

void draw_axes() {
    // Drawn only when debug and timing are both on; texturing, line width and white colour are
    // restored afterwards.
    if (!cfg.debug || !cfg.timing) return;
    glDisable(GL_TEXTURE_2D);
    glLineWidth(3);
    glBegin(GL_LINES);
    glColor4f(1, 0, 0, 1);
    glVertex3f(0, 0, 0);
    glVertex3f(1, 0, 0);
    glColor4f(0, 1, 0, 1);
    glVertex3f(0, 0, 0);
    glVertex3f(0, 1, 0);
    glColor4f(0, 0, 1, 1);
    glVertex3f(0, 0, 0);
    glVertex3f(0, 0, 1);
    glEnd();
    glLineWidth(1);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
}

void multitex_enable() {
    tex_reset_binding();
    if (!gl_entry.ActiveTextureARB || !gl_entry.ClientActiveTextureARB) return;
    // Leaves unit 3 active on both the server and client side.
    for (int unit = 0; unit < 4; ++unit) {
        gl_entry.ActiveTextureARB(GL_TEXTURE0_ARB + unit);
        gl_entry.ClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
        glEnable(GL_TEXTURE_2D);
    }
}

void multitex_disable() {
    if (gl_entry.ActiveTextureARB && gl_entry.ClientActiveTextureARB) {
        // Walking down to 0 leaves unit 0 active, where GL_TEXTURE_2D is enabled again as in the
        // default state.
        for (int unit = 3; unit >= 0; --unit) {
            gl_entry.ActiveTextureARB(GL_TEXTURE0_ARB + unit);
            gl_entry.ClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
            glDisable(GL_TEXTURE_2D);
        }
    }
    glEnable(GL_TEXTURE_2D);
    tex_reset_binding();
}
// section_blend_end must get the same flags; the blend and alpha functions set here are not undone
// there.
void section_blend_begin(const Section& s, bool use_blend, bool use_alpha) {
    if (use_blend && s.blend_enabled) {
        glBlendFunc(static_cast<GLenum>(s.blend_src), static_cast<GLenum>(s.blend_dst));
        glEnable(GL_BLEND);
    }
    if (use_alpha && s.alpha_enabled) {
        glAlphaFunc(static_cast<GLenum>(s.alpha_func), section_alpha_ref(s));
        glEnable(GL_ALPHA_TEST);
    }
}

void section_blend_end(const Section& s, bool use_blend, bool use_alpha) {
    if (use_alpha && s.alpha_enabled) glDisable(GL_ALPHA_TEST);
    if (use_blend && s.blend_enabled) glDisable(GL_BLEND);
}

