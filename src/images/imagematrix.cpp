// imageMatrix: a picture repeated N times in the current view, the first copy
// placed by a base transform (spline 0), each next one by a step transform
// (spline 1) accumulated on the matrix; in debug mode the step can be edited
// live with digit + q / a keys and dumped with 'd'. Params: copies, source
// (0 file, 1 rtt buffer), buffer number, depth-test-off flag, edit flag.
// Strings: the picture file. Splines: 2, of 9 channels.
#include <GL/glew.h>

#include <cmath>
#include <cstdio>

#include "gfx/gfx.h"
#include "gfx/gfx.h"
#include "images/images_internal.h"

namespace {

struct ImageMatrixState : TypeState {
    ImageQuad quad;        // texture -1 without a picture: nothing is drawn
    int buffer = -1;       // rtt buffer number when the source is a buffer
    uint8_t edit = 0;      // live editing of the step transform (debug mode)
    float offsets[IMAGEMATRIX_OFFSETS] = {};
};

// Scale offsets move by 0.1, angles (degrees) and translations by 0.5.
constexpr float EDIT_STEPS[IMAGEMATRIX_OFFSETS] = {0.1f, 0.1f, 0.1f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};

// Transform k (0 base, 1 step) at time t, issued on the current matrix.
void image_matrix_transform(ImageMatrixState& st, float t, int k) {
    if (st.buffer >= 0) {
        // Only the part of the buffer that holds a viewport copy is shown.
        const Texture* tex = tex_get(st.quad.texture);
        if (tex && tex->width > 0 && tex->height > 0) {
            const double s_far = static_cast<double>(render_geometry.vpWidth) / tex->width;
            const double t_far = static_cast<double>(render_geometry.vpHeight) / tex->height;
            st.quad.tex_coords[1][0] = st.quad.tex_coords[2][0] = s_far;
            st.quad.tex_coords[2][1] = st.quad.tex_coords[3][1] = t_far;
        }
    }
    const bool editing = cfg.debug && st.edit;
    if (editing) imagematrix_edit(st.offsets);

    float c[SPLINE_MAX_CHANNELS];
    image_channels_identity(c);
    section_spline(k, t, c);
    float v[IMAGEMATRIX_OFFSETS];
    for (int i = 0; i < IMAGEMATRIX_OFFSETS; i++) v[i] = c[i] + (k == 1 ? st.offsets[i] : 0.0f);
    glTranslatef(v[6], v[7], v[8]);
    glRotatef(v[3], 1, 0, 0);
    glRotatef(v[4], 0, 1, 0);
    glRotatef(v[5], 0, 0, 1);
    glScalef(v[0], v[1], v[2]);

    if (k == 1 && editing && key_held(key_letter('d'))) {
        char text[512];
        imagematrix_dump(v, text, sizeof text);
        fputs(text, stdout);
        fflush(stdout);
        keys_down[key_letter('d')] = false;
    }
}

}  // namespace

void imagematrix_edit(float (&offsets)[IMAGEMATRIX_OFFSETS]) {
    const bool up = key_held(key_letter('q'));
    const bool down = key_held(key_letter('a'));
    for (int i = 0; i < IMAGEMATRIX_OFFSETS; i++) {
        if (!key_held(key_digit(static_cast<char>('1' + i)))) continue;
        if (up) offsets[i] += EDIT_STEPS[i];
        if (down) offsets[i] -= EDIT_STEPS[i];
    }
    if (key_held(key_letter('r'))) {
        for (float& o : offsets) o = 0;
    }
    if (!key_held(KEY_LALT)) {
        keys_down[key_letter('q')] = false;
        keys_down[key_letter('a')] = false;
    }
}

void imagematrix_dump(const float (&v)[IMAGEMATRIX_OFFSETS], char* out, size_t size) {
    snprintf(out, size,
             ";ScaleX ScaleY ScaleZ RotateX RotateY RotateZ TranslateX TranslateY TranslateZ\n"
             "%f %f %f %f %f %f %f %f %F\n",
             v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
}

int imagematrix_copy_count(float param) {
    if (!(param > 0)) return 0;  // also NaN
    if (param >= IMAGEMATRIX_MAX_COPIES) return IMAGEMATRIX_MAX_COPIES;
    const int whole = static_cast<int>(param);
    return static_cast<float>(whole) < param ? whole + 1 : whole;
}

static void imagematrix_load() {
    Section& s = *current_section;
    ImageMatrixState* st = section_state_make<ImageMatrixState>();
    if (s.params[1] == 0) {
        if (s.string_count < 1) return;
        const int slot = tex_load(s.strings[0].c_str(), 1);
        if (slot < 0) return;
        tex_set_flags(slot, TEX_LINEAR | TEX_CLAMP);
        tex_upload(slot, 1);
        const Texture* t = tex_get(slot);
        if (t) image_quad_init(st->quad, slot, t->decoded_width, t->decoded_height);
    } else if (s.params[1] == 1) {
        bool valid = false;
        const int buffer = image_buffer_number(s.params[2], &valid);
        if (!valid) {
            section_error("imageMatrix: Invalid texture buffer number: %g", static_cast<double>(s.params[2]));
            return;
        }
        const Texture* t = tex_get(rtt_buffers[buffer]);
        if (!t) return;
        st->buffer = buffer;
        image_quad_init(st->quad, rtt_buffers[buffer], t->width, t->height);
    } else {
        section_error("imageMatrix: Invalid value for texture or buffer usage selection");
        return;
    }
    st->edit = s.params[4] == 1;
    for (float& o : st->offsets) o = 0;
}

static void imagematrix_exec() {
    const Section& s = *current_section;
    ImageMatrixState* st = section_state<ImageMatrixState>();
    if (!st || st->quad.texture < 0) return;
    const bool depth_off = s.params[3] == 1;
    if (depth_off) glDisable(GL_DEPTH_TEST);
    section_blend_begin(s, true, false);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    image_matrix_transform(*st, s.run_time, 0);
    const int copies = imagematrix_copy_count(s.params[0]);
    for (int i = 0; i < copies; i++) {
        draw_axes();
        image_quad_draw(st->quad);
        image_matrix_transform(*st, s.run_time, 1);
    }
    glPopMatrix();
    section_blend_end(s, true, false);
    if (depth_off) glEnable(GL_DEPTH_TEST);
}

SECTION_TYPE(24, imageMatrix, LEAVES_BLEND_FUNC,
             SECTION_HOOKS(nullptr, imagematrix_load, nullptr, imagematrix_exec, nullptr),
             SECTION_SHAPE({needs(SHAPE_PARAMS, 5, "imageMatrix: 5 params needed"),
                            needs(SHAPE_STRINGS, 1, "imageMatrix: 1 string needed"),
                            needs(SHAPE_SPLINES, 2, "imageMatrix: 2 splines needed")},
                           {string_names_unless_param(REF_PICTURE, 0, 1, 2, SHAPE_ANY)}));
