// ray: flickering lightning bolts between two animated points, each a chain
// of jittering line segments drawn several times, narrower and brighter, for
// a glow.
#include <GL/glew.h>

#include "gfx/gfx.h"
#include "scene3d/particles.h"
#include "spline/spline.h"

namespace {

struct RaySectionState : TypeState {
    RayState ray;
    bool usable = false;
    std::vector<GlowPass> passes;       // reused every frame
    std::vector<RaySegment> segments;   // one bolt, reused
};

}  // namespace

static void ray_load() {
    const Section& s = *current_section;
    RaySectionState* st = section_state_make<RaySectionState>();
    if (!section_shape_holds(s)) return;
    const long long segments = truncate_clamped(s.params[1], 1LL << 40);
    if (segments > RAY_SEGMENT_CAP) {
        section_error("ray: %lld segments, at most %d", segments, RAY_SEGMENT_CAP);
        return;
    }
    ray_setup(st->ray, static_cast<int>(truncate_clamped(s.params[0], 1 << 30)), static_cast<int>(segments));
    st->usable = true;
}

static void ray_exec() {
    const Section& s = *current_section;
    RaySectionState* st = section_state<RaySectionState>();
    if (!st || !st->usable) return;
    float values[16] = {}, colour[16] = {};
    section_spline(0, s.run_time, values);
    section_spline(1, s.run_time, colour);
    RayState& ray = st->ray;
    ray_set_frame(ray, values, colour);
    ray_glow_passes(ray.thickness, st->passes);
    glDisable(GL_TEXTURE_2D);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_BLEND);
    for (int i = 0; i < ray.rays; ++i) {
        ray_bolt(ray, st->segments);
        for (const RaySegment& seg : st->segments) {
            for (const GlowPass& pass : st->passes) {
                glLineWidth(pass.width);
                glColor4f(ray.colour[0], ray.colour[1], ray.colour[2], pass.alpha);
                glBegin(GL_LINES);
                glVertex3fv(seg.from);
                glVertex3fv(seg.to);
                glEnd();
            }
        }
    }
    glLineWidth(1);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
}

// ray: two params (straight flag, segment count), two splines (ten channels;
// colour).
SECTION_TYPE(35, ray, LEAVES_COLOR | LEAVES_BLEND_FUNC,
             SECTION_HOOKS(nullptr, ray_load, nullptr, ray_exec, nullptr),
             SECTION_SHAPE({needs(SHAPE_PARAMS, 2, "2 params needed"), needs(SHAPE_SPLINES, 2, "2 splines needed")}));
