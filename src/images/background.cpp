// background: one picture stretched over the whole render viewport.
// Strings: the picture file. Params and splines: none.
#include <GL/glew.h>

#include "gfx/gfx.h"
#include "images/images_internal.h"

namespace {

struct BackgroundState : TypeState {
    int texture = -1;  // -1 after a failed load: nothing is drawn
    float vertices[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    float tex_coords[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
};

}  // namespace

static void background_load() {
    Section& s = *current_section;
    BackgroundState* st = section_state_make<BackgroundState>();
    if (s.string_count < 1) return;
    st->texture = tex_load(s.strings[0].c_str(), 1);
    if (st->texture < 0) return;
    tex_set_flags(st->texture, TEX_CLAMP);
    tex_upload(st->texture, 1);
}

static void background_exec() {
    const Section& s = *current_section;
    const BackgroundState* st = section_state<BackgroundState>();
    if (!st || st->texture < 0) return;
    image_draw_begin(s);
    ortho_push();
    tex_bind(st->texture);
    image_draw_quad2d(st->vertices, st->tex_coords);
    ortho_pop();
    image_draw_end(s);
}

SECTION_TYPE(20, background, LEAVES_BLEND_FUNC,
             SECTION_HOOKS(nullptr, background_load, nullptr, background_exec, nullptr),
             SECTION_SHAPE({needs(SHAPE_STRINGS, 1, "1 string needed")},
                           {string_names(REF_PICTURE, 0)}));
