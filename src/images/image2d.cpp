// image2D: a picture of height 1 and its own aspect ratio in a view of height
// 2 and width 2 x aspectRatio, placed by a 5-channel spline (scale x, scale y,
// angle in degrees, x, y) or, without a spline, live from the keyboard with a
// 'c' dump of the five channels. Strings: the picture file. Splines: 0 or 1.
#include <GL/glew.h>

#include <cstdio>

#include "gfx/gfx.h"
#include "gfx/gfx.h"
#include "images/images_internal.h"

namespace {

struct Image2DState : TypeState {
    int texture = -1;  // -1 after a failed load: nothing is drawn
    float vertices[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    float tex_coords[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    Image2DPlacement placement;
};

// One step of the live placement: 5 pixels of the viewport at the current
// scale. A scale brought to exactly 0 leaves the position alone.
void move(float& value, float sign, int pixels, float scale) {
    const float span = static_cast<float>(pixels) * scale;
    if (span != 0) value += sign * 5 / span;
}

}  // namespace

bool image2d_edit(Image2DPlacement& p, int vp_width, int vp_height) {
    if (key_held(key_letter('h'))) move(p.y, 1, vp_height, p.scale_y);
    if (key_held(key_letter('n'))) move(p.y, -1, vp_height, p.scale_y);
    if (key_held(key_letter('b'))) move(p.x, -1, vp_width, p.scale_x);
    if (key_held(key_letter('m'))) move(p.x, 1, vp_width, p.scale_x);
    if (key_held(key_letter('i'))) p.angle += 1;
    if (key_held(key_letter('k'))) p.angle -= 1;
    if (key_held(key_letter('u'))) {
        p.scale_x += 0.01f;
        p.scale_y += 0.01f;
    }
    if (key_held(key_letter('j'))) {
        p.scale_x -= 0.01f;
        p.scale_y -= 0.01f;
    }
    if (key_held(key_letter('r'))) p = Image2DPlacement();
    if (key_held(key_letter('c'))) {
        keys_down[key_letter('c')] = false;  // one line per press
        return true;
    }
    return false;
}

void image2d_dump(const Image2DPlacement& p, char* out, size_t size) {
    snprintf(out, size, "%f %f %f %f %f\n", p.scale_x, p.scale_y, p.angle, p.x, p.y);
}

static void image2d_load() {
    Section& s = *current_section;
    Image2DState* st = section_state_make<Image2DState>();
    if (s.string_count < 1) return;
    st->texture = tex_load(s.strings[0].c_str(), 1);
    if (st->texture < 0) return;
    tex_set_flags(st->texture, TEX_LINEAR);
    tex_upload(st->texture, 1);
    // The proportions of the picture as drawn, before any detail reduction.
    const Texture* t = tex_get(st->texture);
    if (!t || t->decoded_width <= 0 || t->decoded_height <= 0) return;
    const float r = static_cast<float>(t->decoded_width) / static_cast<float>(t->decoded_height);
    const float x[4] = {-r / 2, r / 2, r / 2, -r / 2};
    for (int i = 0; i < 4; i++) st->vertices[i][0] = x[i];
}

static void image2d_exec() {
    const Section& s = *current_section;
    Image2DState* st = section_state<Image2DState>();
    if (!st || st->texture < 0) return;
    const RenderGeometry& g = render_geometry;
    image_draw_begin(s);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-g.aspectRatio, g.aspectRatio, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    if (s.spline_count != 0) {
        // Channels the spline lacks keep the neutral placement.
        float c[SPLINE_MAX_CHANNELS] = {1, 1, 0, 0, 0};
        section_spline(0, s.run_time, c);
        glTranslatef(c[3], c[4], 0);
        glRotatef(c[2], 0, 0, 1);
        glScalef(c[0], c[1], 0);
    } else {
        Image2DPlacement& p = st->placement;
        if (image2d_edit(p, g.vpWidth, g.vpHeight)) {
            char line[256];
            image2d_dump(p, line, sizeof line);
            fputs(line, stdout);
            fflush(stdout);
        }
        glTranslatef(p.x, p.y, 0);
        glRotatef(p.angle, 0, 0, 1);
        glScalef(p.scale_x, p.scale_y, 0);
    }
    tex_bind(st->texture);
    image_draw_quad2d(st->vertices, st->tex_coords);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    image_draw_end(s);
}

SECTION_TYPE(23, image2D, LEAVES_BLEND_FUNC,
             SECTION_HOOKS(nullptr, image2d_load, nullptr, image2d_exec, nullptr),
             SECTION_SHAPE({needs(SHAPE_STRINGS, 1, "1 string needed"),
                            needs(SHAPE_SPLINES, 0, 1, "Found %i splines, but only needed 1")},
                           {string_names(REF_PICTURE, 0)}));
