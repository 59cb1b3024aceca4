// efxDeform: the frame redrawn on a Bezier surface whose control points
// splines push around, seen through a perspective camera that shows the
// undisturbed net exactly over the viewport.
// Params: control grid size n (n x n points), mesh steps in u and in v.
// Splines: any number; each moves one control point (channels: column, row,
// displacement x, y, z in pixels).
#include <vector>

#include "effects/distortion_common.h"
#include "scene3d/camera_gl.h"
#include "spline/spline.h"

namespace {

// Shared by every efxDeform section; made by the type's preload.
Camera deform_camera;

struct DeformState : DistortionState {
    uint8_t n = 0, u_steps = 0, v_steps = 0;
    uint16_t mode = GL_FILL;
    std::vector<float> base, deformed;  // n * n points, 3 floats each
};

uint8_t byte_param(float value) {
    if (!(value > -2147483648.0f && value < 2147483648.0f)) return 0;
    return static_cast<uint8_t>(static_cast<int>(value));
}

}  // namespace

static void efxdeform_preload() {
    const float w = static_cast<float>(cfg.gl_width), h = static_cast<float>(cfg.gl_height);
    Camera c = camera_new(true);
    camera_set_position(c, w / 2, h / 2, h / 2);
    camera_set_target(c, w / 2, h / 2, 0);
    camera_set_fov(c, 90, h > 0 ? w / h : 1.0f);
    // The net lies h / 2 in front of the camera: a far plane of 500 alone
    // would lose it in windows taller than 1000 pixels.
    camera_set_planes(c, 0.1f, h > 500 ? h : 500);
    deform_camera = c;
}

static void efxdeform_load() {
    const Section& s = *current_section;
    DeformState* st = section_state_make<DeformState>();
    st->valid = false;
    if (!section_shape_holds(s)) return;
    st->n = byte_param(s.params[0]);
    st->u_steps = byte_param(s.params[1]);
    st->v_steps = byte_param(s.params[2]);
    st->mode = GL_FILL;
    GLint max_order = 0;
    glGetIntegerv(GL_MAX_EVAL_ORDER, &max_order);
    if (st->n < 2 || st->n > max_order) {
        section_error("efxDeform: control grid size %d outside the allowed range 2 to %d", st->n, max_order);
        return;
    }
    st->base.assign(static_cast<size_t>(st->n) * st->n * 3, 0.0f);
    deform_base_points(st->base.data(), st->n, cfg.gl_width, cfg.gl_height);
    st->deformed = st->base;
    st->valid = true;
}

static void efxdeform_exec() {
    Section& s = *current_section;
    DeformState* st = distortion_state<DeformState>();
    if (!st) return;
    section_blend_begin(s, true, false);
    distortion_copy_frame();
    camera_set_projection(deform_camera);
    camera_set_view(deform_camera);

    const int n = st->n;
    for (int k = 0; k < s.spline_count; ++k) {
        float c[16] = {};
        section_spline(k, s.run_time, c);
        const int index = deform_point_index(c[0], c[1], n);
        if (index < 0) continue;  // names no point of the grid
        for (int a = 0; a < 3; ++a) st->deformed[index * 3 + a] = st->base[index * 3 + a] + c[2 + a];
    }

    const RenderGeometry& g = render_geometry;
    glMap2f(GL_MAP2_VERTEX_3, 0, g.rttCoordV, 3, n, 0, g.rttCoordU, 3 * n, n, st->deformed.data());
    static const GLfloat tex_points[8] = {0, 0, 0, 1, 1, 0, 1, 1};
    glMap2f(GL_MAP2_TEXTURE_COORD_2, 0, 1, 2, 2, 0, 1, 4, 2, tex_points);
    glEnable(GL_MAP2_VERTEX_3);
    glEnable(GL_MAP2_TEXTURE_COORD_2);
    if (st->u_steps > 0 && st->v_steps > 0) {
        glMapGrid2f(st->u_steps, 0, 1, st->v_steps, 0, 1);
        glEvalMesh2(st->mode, 0, st->u_steps, 0, st->v_steps);
    }
    glDisable(GL_MAP2_VERTEX_3);
    glDisable(GL_MAP2_TEXTURE_COORD_2);
    section_blend_end(s, true, false);
}

SECTION_TYPE(6, efxDeform, LEAVES_MATRICES | LEAVES_BLEND_FUNC,
             SECTION_HOOKS(efxdeform_preload, efxdeform_load, nullptr, efxdeform_exec, nullptr),
             SECTION_SHAPE({needs(SHAPE_PARAMS, 3, "3 params needed")}));
