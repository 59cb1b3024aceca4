// image: a picture quad (one unit per texel) placed in the current view by a
// 9-channel spline (scale x/y/z, rotation x/y/z in degrees, translation x/y/z).
// Strings: the picture file. Params: none, or 1 and a buffer number to show
// that rtt buffer instead. Splines: 1.
#include <GL/glew.h>

#include "gfx/gfx.h"
#include "images/images_internal.h"

namespace {

struct ImageState : TypeState {
    ImageQuad quad;  // texture -1 after a failed load: nothing is drawn
};

}  // namespace

static void image_load() {
    Section& s = *current_section;
    ImageState* st = section_state_make<ImageState>();
    int slot = -1;
    if (s.param_count == 2 && s.params[0] == 1) {
        bool valid = false;
        const int buffer = image_buffer_number(s.params[1], &valid);
        if (!valid) {
            section_error("image: Invalid texture buffer number: %g", static_cast<double>(s.params[1]));
            return;
        }
        slot = rtt_buffers[buffer];
    } else {
        if (s.string_count < 1) return;
        slot = tex_load(s.strings[0].c_str(), 1);
        if (slot < 0) return;
        tex_upload(slot, 1);
    }
    const Texture* t = tex_get(slot);
    if (!t) return;
    image_quad_init(st->quad, slot, t->width, t->height);
}

static void image_exec() {
    const Section& s = *current_section;
    ImageState* st = section_state<ImageState>();
    if (!st || st->quad.texture < 0) return;
    image_draw_begin(s);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    image_spline_transform(s.run_time);
    // Linear filtering and the replace environment for every draw; with an rtt
    // buffer this changes the buffer's own flag word for its later users too.
    tex_set_flags(st->quad.texture, TEX_LINEAR);
    image_quad_draw(st->quad);
    glPopMatrix();
    image_draw_end(s);
}

SECTION_TYPE(22, image, LEAVES_BLEND_FUNC,
             SECTION_HOOKS(nullptr, image_load, nullptr, image_exec, nullptr),
             SECTION_SHAPE({needs(SHAPE_STRINGS, 1, "image: 1 string needed"),
                            needs(SHAPE_SPLINES, 1, "image: 1 spline needed")},
                           {string_names_unless_param(REF_PICTURE, 0, 0, 2, 2)}));
