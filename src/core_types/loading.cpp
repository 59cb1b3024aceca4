// loading: the loading screen. Two full-window pictures (the second fades in
// as loading progresses), a frame and a progress bar; the hook presents its
// own frame.
//   strings 0, 1: the pictures; params 0-3: bar colour; 4-5, 6-7: the bar's
//   lower-left and upper-right corners; 8-11: frame colour; 12-13, 14-15:
//   frame corners; 16: frame line width as a fraction of gl_width.
#include <GL/glew.h>

#include "core_types/types.h"
#include "gfx/gfx.h"

namespace {

constexpr int LOADING_PARAMS = 17;
constexpr int LOADING_STRINGS = 2;

struct LoadingState : TypeState {
    int textures[LOADING_STRINGS] = {-1, -1};
    float params[LOADING_PARAMS] = {};
    float bar_width = 0;  // param 6 - param 4
};

// The full-window quad: unit-square corners and their texture coordinates
// (the picture's first row at the top).
const float QUAD_VERTICES[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
const float QUAD_TEXCOORDS[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};

void draw_picture_quad() {
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; i++) {
        glTexCoord2fv(QUAD_TEXCOORDS[i]);
        glVertex2fv(QUAD_VERTICES[i]);
    }
    glEnd();
}

}  // namespace

float loading_progress(int done, int preload_total, int section_total) {
    const int total = preload_total + section_total;
    if (done <= 0 || total <= 0) return 0.0f;
    if (done >= total) return 1.0f;
    return static_cast<float>(done) / static_cast<float>(total);
}

static void loading_load() {
    Section* s = current_section;
    LoadingState* state = new LoadingState();
    s->type_state.reset(state);
    for (int i = 0; i < LOADING_STRINGS; i++) {
        // In debug mode a missing string leaves its picture out.
        if (i >= s->string_count) break;
        const int slot = tex_load(s->strings[i].c_str(), 1);
        state->textures[i] = slot;
        if (slot < 0) continue;
        tex_set_flags(slot, TEX_CLAMP);
        tex_upload(slot, 1);
    }
    for (int i = 0; i < LOADING_PARAMS; i++) state->params[i] = s->params[i];
    state->bar_width = state->params[6] - state->params[4];
}

static void loading_exec() {
    const LoadingState* state = section_state<LoadingState>();
    if (!state) return;
    const float* p = state->params;
    const float f = loading_progress(load_done, load_preload_total, load_section_total);

    // Everything set here is put back afterwards: colour, blend function, line
    // width, the enables, the clear colour.
    glPushAttrib(GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_LINE_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    ortho_push();

    // A picture that failed to load is left out rather than drawn as a
    // white untextured quad.
    for (int i = 0; i < LOADING_STRINGS; i++) {
        if (state->textures[i] < 0) continue;
        glColor4f(1, 1, 1, i == 0 ? 1.0f : f);
        tex_bind(state->textures[i]);
        draw_picture_quad();
    }

    glDisable(GL_TEXTURE_2D);
    // GL refuses a line width that is not positive, and the error would be
    // blamed on the next texture upload: such a frame is not drawn.
    const float line_width = static_cast<float>(cfg.gl_width) * p[16];
    if (line_width > 0) {
        glColor4f(p[8], p[9], p[10], p[11]);
        glLineWidth(line_width);
        glBegin(GL_LINE_LOOP);
        glVertex2f(p[12], p[13]);
        glVertex2f(p[12], p[15]);
        glVertex2f(p[14], p[15]);
        glVertex2f(p[14], p[13]);
        glEnd();
        glLineWidth(1);
    }

    const float right = p[4] + state->bar_width * f;
    glColor4f(p[0], p[1], p[2], p[3]);
    glBegin(GL_QUADS);
    glVertex2f(p[4], p[5]);
    glVertex2f(p[4], p[7]);
    glVertex2f(right, p[7]);
    glVertex2f(right, p[5]);
    glEnd();

    glEnable(GL_TEXTURE_2D);
    ortho_pop();
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glPopAttrib();
    frame_present();
}

SECTION_TYPE(0, loading, LEAVES_NOTHING,
             SECTION_HOOKS(nullptr, loading_load, nullptr, loading_exec, nullptr),
             SECTION_SHAPE({needs(SHAPE_PARAMS, 17, "17 params needed"),
                            needs(SHAPE_STRINGS, 2, "2 strings needed")},
                           {string_names(REF_PICTURE, 0), string_names(REF_PICTURE, 1)}));
