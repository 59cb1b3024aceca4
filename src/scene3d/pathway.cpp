// pathway: a trail of textured, additively blended particles released one by
// one along a spline path, drifting away with small random accelerations.
#include <GL/glew.h>

#include "gfx/gfx.h"
#include "scene3d/particles.h"
#include "spline/spline.h"

namespace {

struct PathwayState : TypeState {
    float head[3] = {};
    float previous_time = 0;  // run_time of the previous frame
    std::unique_ptr<BillboardParticles> set;
};

}  // namespace

static void pathway_load() {
    const Section& s = *current_section;
    PathwayState* st = section_state_make<PathwayState>();
    if (!section_shape_holds(s)) return;
    const int slot = tex_load(s.strings[0].c_str(), 1);
    if (slot < 0) return;
    tex_set_flags(slot, TEX_MODULATE);
    tex_upload(slot, 1);
    const float rate = s.params[0];
    if (rate > 0 && s.duration * rate >= static_cast<float>(MATRIX_PARTICLE_CAP) + 1) {
        log_warning("pathway: more than %d particles, the trail is cut short", MATRIX_PARTICLE_CAP);
    }
    st->set = billboard_particles_new(pathway_particle_count(s.duration, rate), s.params[1]);
    st->set->textures.push_back(slot);
}

static void pathway_init() {
    const Section& s = *current_section;
    PathwayState* st = section_state<PathwayState>();
    if (!st || !st->set) return;
    const float colour[3] = {s.params[2], s.params[3], s.params[4]};
    pathway_reset(*st->set, colour);
    // The first frame of an activation moves nothing, wherever the previous
    // activation left off.
    st->previous_time = s.run_time;
}

static void pathway_exec() {
    const Section& s = *current_section;
    PathwayState* st = section_state<PathwayState>();
    if (!st || !st->set || st->set->particles.empty()) return;
    pathway_release(
        *st->set, s.params[0], s.run_time, [](float time, float* out) { section_spline(0, time, out); }, st->head);
    draw_axes();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    billboard_particles_update(s.run_time - st->previous_time, *st->set);
    billboard_particles_draw(*st->set);
    st->previous_time = s.run_time;
    glDisable(GL_BLEND);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// pathway: five params (particles a second, size, colour r g b), the particle
// texture, one path spline.
SECTION_TYPE(34, pathway, LEAVES_COLOR | LEAVES_BLEND_FUNC,
             SECTION_HOOKS(nullptr, pathway_load, pathway_init, pathway_exec, nullptr),
             SECTION_SHAPE({needs(SHAPE_PARAMS, 5, "5 params needed"),
                            needs(SHAPE_STRINGS, 1, "1 string needed"),
                            needs(SHAPE_SPLINES, 1, "1 spline needed")},
                           {string_names(REF_PICTURE, 0)}));
