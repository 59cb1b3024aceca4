// The picture quad shared by image, imageMatrix, imagePart and the 3D types,
// the spline transform of image and imagePart, and the drawing brackets.
#include <GL/glew.h>

#include <cmath>

#include "gfx/gfx.h"
#include "images/images_internal.h"

// Builds the picture quad that several section types share and draws it, or a flat 2D quad, in
// immediate mode. A quad is centred on the origin with a texture slot, and a slot below 0 draws
// nothing. The spline transform starts from neutral channels, so a short spline still gives a
// usable matrix. image_draw_begin and image_draw_end must bracket each draw: the first turns the
// depth test off and starts the section's blending, and the second undoes both.
void image_quad_init(ImageQuad& quad, int slot, double width, double height) {
    const double w = width / 2, h = height / 2;
    const double corners[4][2] = {{-w, h}, {w, h}, {w, -h}, {-w, -h}};
    // Each coordinate stays 0.01 inside the texture edge, and v is 0.01 at the top corners (y =
    // +h).
    const double coords[4][2] = {{0.01, 0.01}, {0.99, 0.01}, {0.99, 0.99}, {0.01, 0.99}};
    quad.texture = slot;
    for (int i = 0; i < 4; i++) {
        quad.vertices[i][0] = corners[i][0];
        quad.vertices[i][1] = corners[i][1];
        quad.vertices[i][2] = 0;
        quad.tex_coords[i][0] = coords[i][0];
        quad.tex_coords[i][1] = coords[i][1];
    }
}

void image_quad_draw(const ImageQuad& quad) {
    if (quad.texture < 0) return;
    tex_bind(quad.texture);
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; i++) {
        glTexCoord2d(quad.tex_coords[i][0], quad.tex_coords[i][1]);
        glVertex3d(quad.vertices[i][0], quad.vertices[i][1], quad.vertices[i][2]);
    }
    glEnd();
}

void image_draw_quad2d(const float (&vertices)[4][2], const float (&tex_coords)[4][2]) {
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; i++) {
        glTexCoord2f(tex_coords[i][0], tex_coords[i][1]);
        glVertex2f(vertices[i][0], vertices[i][1]);
    }
    glEnd();
}

void image_channels_identity(float (&c)[SPLINE_MAX_CHANNELS]) {
    for (float& v : c) v = 0;
    // Scales of 1 and zero angles and offsets, so a channel the spline leaves unset changes
    // nothing.
    c[0] = c[1] = c[2] = 1;
}

void image_spline_transform(float t) {
    float c[SPLINE_MAX_CHANNELS];
    image_channels_identity(c);
    section_spline(0, t, c);
    // GL multiplies on the right, so vertices are translated first and then rotated and scaled:
    // the translation is scaled too.
    glScalef(c[0], c[1], c[2]);
    glRotatef(c[3], 1, 0, 0);
    glRotatef(c[4], 0, 1, 0);
    glRotatef(c[5], 0, 0, 1);
    glTranslatef(c[6], c[7], c[8]);
}

int image_buffer_number(float value, bool* valid) {
    // The bound is -1, not 0, so -0.5 passes and truncates to 0; 2.7 gives buffer 2.
    const bool ok = std::isfinite(value) && value > -1 && value < RTT_BUFFER_COUNT;
    if (valid) *valid = ok;
    return ok ? static_cast<int>(value) : -1;
}

void image_draw_begin(const Section& s) {
    glDisable(GL_DEPTH_TEST);
    section_blend_begin(s, true, true);
}

void image_draw_end(const Section& s) {
    section_blend_end(s, true, true);
    glEnable(GL_DEPTH_TEST);
}
