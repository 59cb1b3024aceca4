// efxRenderMesh: the frame redrawn through a 21 x 21 grid whose texture
// coordinates follow one of nine wave formulas. Params: mode 0 to 8 (others:
// undistorted), alpha at start, alpha at end.
#include "effects/distortion_common.h"

namespace {

struct RenderMeshState : DistortionState {
    MeshPoint mesh[RENDER_MESH_N * RENDER_MESH_N];
    int mode = 0;
    float alpha_start = 1, alpha_end = 1;
};

// A param as an int, truncated toward zero; out-of-range values and NaN give -1
// (no mode: undistorted).
int mode_param(float value) {
    if (!(value > -2147483648.0f && value < 2147483648.0f)) return -1;
    return static_cast<int>(value);
}

}  // namespace

static void efxrendermesh_load() {
    const Section& s = *current_section;
    RenderMeshState* st = section_state_make<RenderMeshState>();
    st->valid = false;
    if (!section_shape_holds(s)) return;
    st->mode = mode_param(s.params[0]);
    st->alpha_start = s.params[1];
    st->alpha_end = s.params[2];
    render_mesh_vertices(st->mesh);
    st->valid = true;
}

static void efxrendermesh_exec() {
    const Section& s = *current_section;
    RenderMeshState* st = distortion_state<RenderMeshState>();
    if (!st) return;
    const RenderGeometry& g = render_geometry;
    render_mesh_texcoords(st->mesh, st->mode, s.run_time, cfg.bpm, g.rttCoordU, g.rttCoordV);

    distortion_copy_frame();
    glDisable(GL_DEPTH_TEST);
    section_blend_begin(s, true, false);
    ortho_push();
    glColor4f(1, 1, 1, distortion_lerp(st->alpha_start, st->alpha_end, distortion_progress(s)));
    mesh_draw_quads(st->mesh, RENDER_MESH_N);
    ortho_pop();
    section_blend_end(s, true, false);
    glEnable(GL_DEPTH_TEST);
}

SECTION_TYPE(16, efxRenderMesh, LEAVES_COLOR | LEAVES_BLEND_FUNC,
             SECTION_HOOKS(nullptr, efxrendermesh_load, nullptr, efxrendermesh_exec, nullptr),
             SECTION_SHAPE({needs(SHAPE_PARAMS, 3, "3 params needed")}));
