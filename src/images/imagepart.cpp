// imagePart: a picture shown from its left edge up to a fraction moving from
// param 0 to param 1 over the section, the rest of its width filled by the
// texel column at that fraction, placed by a 9-channel spline as image does.
// Params: start and end fractions. Strings: the picture file. Splines: 1.
#include <GL/glew.h>

#include <cmath>

#include "gfx/gfx.h"
#include "images/images_internal.h"

namespace {

struct ImagePartState : TypeState {
    ImageQuad left, right;  // texture -1 after a failed load: nothing is drawn
    int texture = -1;
    float start_fraction = 0, end_fraction = 0;
    double width = 0;       // source width of the picture, units
    // The picture's slot is shared: the wrap mode its upload gave a clamped
    // picture, so that its edges look the same in every section drawing it.
    int wrap_s = GL_CLAMP_TO_EDGE, wrap_t = GL_CLAMP_TO_EDGE;
};

}  // namespace

float imagepart_fraction(const Section& s, float from, float to) {
    if (!(s.duration > 0)) return to;
    const float f = from + (to - from) / s.duration * s.run_time;
    return std::isfinite(f) ? f : to;
}

void imagepart_split(ImageQuad& left, ImageQuad& right, float f, double width) {
    const double split = (static_cast<double>(f) - 0.5) * width;
    left.vertices[1][0] = left.vertices[2][0] = split;
    right.vertices[0][0] = right.vertices[3][0] = split;
    const double left_coords[4][2] = {{0, 0}, {f, 0}, {f, 1}, {0, 1}};
    const double right_coords[4][2] = {{f, 0}, {f, 0}, {f, 1}, {f, 1}};
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 2; j++) {
            left.tex_coords[i][j] = left_coords[i][j];
            right.tex_coords[i][j] = right_coords[i][j];
        }
    }
}

static void imagepart_load() {
    Section& s = *current_section;
    ImagePartState* st = section_state_make<ImagePartState>();
    st->start_fraction = s.params[0];
    st->end_fraction = s.params[1];
    st->wrap_s = st->wrap_t = GL_CLAMP_TO_EDGE;
    if (s.string_count < 1) return;
    const int slot = tex_load(s.strings[0].c_str(), 1);
    if (slot < 0) return;
    tex_set_flags(slot, TEX_CLAMP);
    tex_upload(slot, 1);
    const Texture* t = tex_get(slot);
    if (!t) return;
    st->texture = slot;
    st->width = t->decoded_width;
    image_quad_init(st->left, slot, t->decoded_width, t->decoded_height);
    image_quad_init(st->right, slot, t->decoded_width, t->decoded_height);
}

static void imagepart_exec() {
    const Section& s = *current_section;
    ImagePartState* st = section_state<ImagePartState>();
    if (!st || st->texture < 0) return;
    const float f = imagepart_fraction(s, st->start_fraction, st->end_fraction);
    image_draw_begin(s);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    image_spline_transform(s.run_time);
    imagepart_split(st->left, st->right, f, st->width);
    tex_bind(st->texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, st->wrap_s);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, st->wrap_t);
    image_quad_draw(st->left);
    image_quad_draw(st->right);
    glPopMatrix();
    draw_axes();
    image_draw_end(s);
}

SECTION_TYPE(25, imagePart, LEAVES_BLEND_FUNC,
             SECTION_HOOKS(nullptr, imagepart_load, nullptr, imagepart_exec, nullptr),
             SECTION_SHAPE({needs(SHAPE_PARAMS, 2, "2 params needed"),
                            needs(SHAPE_STRINGS, 1, "1 string needed"),
                            needs(SHAPE_SPLINES, 1, "1 spline needed")},
                           {string_names(REF_PICTURE, 0)}));
