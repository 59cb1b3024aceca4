// The shared passes: blur_pass (a separable blur whose tap distance doubles
// every step) and glow_pass (threshold, then brighten), plus the radial quad
// and iterations of the radial effects. Fixed-function multitexturing and
// frame-buffer copies only.
#include "effects/effects_internal.h"

#include <cmath>

#include "effects/steps/blur_steps.h"
#include "gfx/gfx_pure.h"

namespace {

constexpr int BLUR_STEP_MAX = 64;

// Nearest-filtering sampler objects, one per wrap mode, made on first use.
struct CentreSampler {
    GLint wrap = 0;
    GLuint name = 0;
};
CentreSampler centre_samplers[2];

GLuint centre_sampler(GLint wrap) {
    for (CentreSampler& c : centre_samplers) {
        // A sampler of a context that has since been closed is made again.
        if (c.name != 0 && c.wrap == wrap && glIsSampler(c.name)) return c.name;
    }
    for (CentreSampler& c : centre_samplers) {
        if (c.name != 0 && glIsSampler(c.name)) continue;
        glGenSamplers(1, &c.name);
        c.wrap = wrap;
        glSamplerParameteri(c.name, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glSamplerParameteri(c.name, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glSamplerParameteri(c.name, GL_TEXTURE_WRAP_S, wrap);
        glSamplerParameteri(c.name, GL_TEXTURE_WRAP_T, wrap);
        return c.name;
    }
    return 0;
}

// One blur quad for the offset (du, dv): unit 1 samples the copy shifted by
// minus the offset, unit 0 with its lower-left corner moved by plus it.
void blur_quad(float du, float dv) {
    const float u = render_geometry.rttCoordU, v = render_geometry.rttCoordV;
    glBegin(GL_QUADS);
    glMultiTexCoord2fARB(GL_TEXTURE0_ARB, du, dv);
    glMultiTexCoord2fARB(GL_TEXTURE1_ARB, -du, -dv);
    glVertex2f(0, 0);
    glMultiTexCoord2fARB(GL_TEXTURE0_ARB, u, dv);
    glMultiTexCoord2fARB(GL_TEXTURE1_ARB, u - du, -dv);
    glVertex2f(1, 0);
    glMultiTexCoord2fARB(GL_TEXTURE0_ARB, u, v);
    glMultiTexCoord2fARB(GL_TEXTURE1_ARB, u - du, v - dv);
    glVertex2f(1, 1);
    glMultiTexCoord2fARB(GL_TEXTURE0_ARB, du, v);
    glMultiTexCoord2fARB(GL_TEXTURE1_ARB, -du, v - dv);
    glVertex2f(0, 1);
    glEnd();
}

// Binds `slot` on unit 1 as well: the bind cache knows one unit only.
void bind_on_unit1(int slot) {
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glClientActiveTextureARB(GL_TEXTURE1_ARB);
    tex_reset_binding();
    tex_bind(slot);
}

// The quads of a brighten count. Each adds twice the thresholded copy, so
// after 2^(bits - 1) of them any channel that is not 0 has reached 1 in a
// frame buffer of `bits` bits a channel: more change nothing but the time a
// frame takes (a count from a formula could ask for billions).
int brighten_quads(int count) {
    if (count <= 0) return 0;
    GLint bits = 0;
    for (GLenum channel : {GL_RED_BITS, GL_GREEN_BITS, GL_BLUE_BITS}) {
        GLint b = 0;
        glGetIntegerv(channel, &b);
        if (b > bits) bits = b;
    }
    if (bits < 1 || bits > 16) bits = 16;
    const int saturated = 1 << (bits - 1);
    return count / 2 < saturated ? count / 2 : saturated;
}

}  // namespace

void texel_centre_sampling(GLenum unit, int slot, bool on) {
    if (!GLEW_ARB_sampler_objects) return;
    const GLuint index = unit - GL_TEXTURE0_ARB;
    if (!on) {
        glBindSampler(index, 0);
        return;
    }
    // Texel centres fall on pixel centres only when the coordinates of a
    // viewport copy come out exact: sizes that are powers of two.
    if (!tex_is_pow2(cfg.gl_rttWidth) || !tex_is_pow2(cfg.gl_rttHeight)) return;
    const Texture* t = tex_get(slot);
    if (!t || t->target != GL_TEXTURE_2D) return;
    glBindSampler(index, centre_sampler(t->wrap == GL_CLAMP ? GL_CLAMP_TO_EDGE : static_cast<GLint>(t->wrap)));
}

void blur_pass(int slot, float size) {
    float steps[BLUR_STEP_MAX];
    const int count = blur_steps(size, steps, BLUR_STEP_MAX);

    multitex_enable();
    glActiveTextureARB(GL_TEXTURE0_ARB);
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
    tex_bind(slot);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

    bind_on_unit1(slot);
    const GLfloat half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, half);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB_ARB, GL_CONSTANT_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_INTERPOLATE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, GL_CONSTANT_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_REPLACE);

    glColor4f(1, 1, 1, 0.33f);
    for (int i = 0; i < count; ++i) {
        const float du = steps[i] / static_cast<float>(cfg.gl_rttWidth);
        const float dv = steps[i] / static_cast<float>(cfg.gl_rttHeight);
        // Unit 1 reads the copy shifted by the step: a whole number of pixels
        // lands on texel centres.
        texel_centre_sampling(GL_TEXTURE1_ARB, slot, steps[i] == std::floor(steps[i]));
        rtt_copy();
        blur_quad(du, 0);
        rtt_copy();
        blur_quad(0, dv);
    }
    texel_centre_sampling(GL_TEXTURE1_ARB, slot, false);
    multitex_disable();
}

void glow_pass(int slot, float red, float green, float blue, int count) {
    // The frame minus the threshold colour, clamped at 0.
    glDisable(GL_TEXTURE_2D);
    glBlendFunc(GL_ONE, GL_ONE);
    glBlendEquationEXT(GL_FUNC_REVERSE_SUBTRACT_EXT);
    glColor4f(red, green, blue, 0);
    draw_quad();
    glBlendEquationEXT(GL_FUNC_ADD_EXT);

    multitex_enable();
    glActiveTextureARB(GL_TEXTURE0_ARB);
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
    tex_bind(slot);
    rtt_copy();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

    bind_on_unit1(slot);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_ADD);

    // Each quad adds twice the copy, so the thresholded frame ends up times
    // 1 + 2 x (count / 2), clamped at every addition.
    glBlendFunc(GL_ONE, GL_ONE);
    glColor4f(1, 1, 1, 1);
    const float u = render_geometry.rttCoordU, v = render_geometry.rttCoordV;
    const int quads = brighten_quads(count);
    // Both units read the copy pixel for pixel.
    texel_centre_sampling(GL_TEXTURE0_ARB, slot, true);
    texel_centre_sampling(GL_TEXTURE1_ARB, slot, true);
    glBegin(GL_QUADS);
    for (int i = 0; i < quads; ++i) {
        glMultiTexCoord2fARB(GL_TEXTURE0_ARB, 0, 0);
        glMultiTexCoord2fARB(GL_TEXTURE1_ARB, 0, 0);
        glVertex2f(0, 0);
        glMultiTexCoord2fARB(GL_TEXTURE0_ARB, u, 0);
        glMultiTexCoord2fARB(GL_TEXTURE1_ARB, u, 0);
        glVertex2f(1, 0);
        glMultiTexCoord2fARB(GL_TEXTURE0_ARB, u, v);
        glMultiTexCoord2fARB(GL_TEXTURE1_ARB, u, v);
        glVertex2f(1, 1);
        glMultiTexCoord2fARB(GL_TEXTURE0_ARB, 0, v);
        glMultiTexCoord2fARB(GL_TEXTURE1_ARB, 0, v);
        glVertex2f(0, 1);
    }
    glEnd();
    texel_centre_sampling(GL_TEXTURE0_ARB, slot, false);
    texel_centre_sampling(GL_TEXTURE1_ARB, slot, false);
    multitex_disable();
    // The slot stays bound on unit 0 with GL_REPLACE for the radial layers.
    tex_bind(slot);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

void radial_quad(float z, float ox, float oy) {
    const float u = render_geometry.rttCoordU, v = render_geometry.rttCoordV;
    glTexCoord2f(ox, v + oy);
    glVertex2f(-z, 1 + z);
    glTexCoord2f(ox, oy);
    glVertex2f(-z, -z);
    glTexCoord2f(u + ox, oy);
    glVertex2f(1 + z, -z);
    glTexCoord2f(u + ox, v + oy);
    glVertex2f(1 + z, 1 + z);
}

void radial_iterations(int iterations, bool copy_each, float zoom, float cx, float cy) {
    if (iterations <= 0) return;
    const float n = static_cast<float>(iterations);
    if (!copy_each) {
        rtt_copy();
        glBegin(GL_QUADS);
    }
    for (int i = 0; i < iterations; ++i) {
        const float fi = static_cast<float>(i);
        const float z = zoom * fi * (fi / n);
        if (copy_each) {
            rtt_copy();
            glBegin(GL_QUADS);
        }
        radial_quad(z, cx * z, cy * z);
        if (copy_each) glEnd();
    }
    if (!copy_each) glEnd();
}
