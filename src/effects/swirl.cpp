// efxSwirl: the frame redrawn through a 40 x 40 grid twisted around an
// animated centre. Params: clear flag, alpha at start, alpha at end. Spline 0:
// centre x, centre y, radius, twist strength (viewport units 0..1).
#include "effects/distortion_common.h"
#include "spline/spline.h"

namespace {

// The mesh's texture coordinates are set once at load from the render geometry of that moment;
// only its vertex positions change from frame to frame.
struct SwirlState : DistortionState {
    MeshPoint mesh[SWIRL_N * SWIRL_N];
    int clear = 0;
    float alpha_start = 1, alpha_end = 1;
    // Only channels 0 to 3 are read: centre x, centre y, radius and twist strength.
    float values[16] = {};  // the spline's channels this frame
};

}  // namespace

static void efxswirl_load() {
    const Section& s = *current_section;
    SwirlState* st = section_state_make<SwirlState>();
    st->valid = false;
    if (!section_shape_holds(s)) return;
    // Any non-zero param gives 1, so the flag is always 0 or 1.
    st->clear = s.params[0] != 0.0f;
    st->alpha_start = s.params[1];
    st->alpha_end = s.params[2];
    swirl_texcoords(st->mesh, render_geometry.rttCoordU, render_geometry.rttCoordV);
    st->valid = true;
}

static void efxswirl_exec() {
    const Section& s = *current_section;
    SwirlState* st = distortion_state<SwirlState>();
    if (!st) return;
    // The spline is sampled at the section's run time, so the centre, radius and twist follow it.
    section_spline(0, s.run_time, st->values);
    swirl_vertices(st->mesh, st->values[0], st->values[1], st->values[2], st->values[3]);

    glDisable(GL_DEPTH_TEST);
    section_blend_begin(s, true, false);
    // The frame is copied before the clear, so the copy still holds the picture even when the
    // clear flag wipes the colour buffer and leaves only the swirled mesh on screen.
    distortion_copy_frame();
    glClear(st->clear ? (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT) : GL_DEPTH_BUFFER_BIT);
    glColor4f(1, 1, 1, distortion_lerp(st->alpha_start, st->alpha_end, distortion_progress(s)));
    ortho_push();
    // One strip per column j. Each cell sends all four corners, so the pair of row i + 1 comes
    // twice in a row; the repeats only make triangles of zero area.
    for (int j = 0; j < SWIRL_N - 1; ++j) {
        glBegin(GL_TRIANGLE_STRIP);
        for (int i = 0; i < SWIRL_N - 1; ++i) {
            mesh_vertex(st->mesh[i * SWIRL_N + j]);
            mesh_vertex(st->mesh[i * SWIRL_N + j + 1]);
            mesh_vertex(st->mesh[(i + 1) * SWIRL_N + j]);
            mesh_vertex(st->mesh[(i + 1) * SWIRL_N + j + 1]);
        }
        glEnd();
    }
    ortho_pop();
    section_blend_end(s, true, false);
    glEnable(GL_DEPTH_TEST);
}

// section_shape_holds in the load hook checks these counts and leaves the state invalid when they
// fail.
SECTION_TYPE(18, efxSwirl, LEAVES_COLOR | LEAVES_BLEND_FUNC,
             SECTION_HOOKS(nullptr, efxswirl_load, nullptr, efxswirl_exec, nullptr),
             SECTION_SHAPE({needs(SHAPE_PARAMS, 3, "3 params needed"), needs(SHAPE_SPLINES, 1, "1 spline needed")}));
