// The GL state guard's rule: what a hook changed, less what its type may
// leave behind.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/section.h"
#include "gfx/gl_guard.h"

namespace {

// The default state as frame_begin leaves it (the parts the cases change).
GlSnapshot default_state() {
    // The whole snapshot is zeroed first, so every field the assignments below skip (blend, fog,
    // lighting, scissor, program, the other texture units) starts at zero. Each case can then
    // change one field from a known value.
    GlSnapshot s;
    std::memset(&s, 0, sizeof s);
    s.depth_test = 1;
    s.texture_2d[0] = 1;
    s.blend_equation = 0x8006;  // GL_FUNC_ADD
    s.depth_func = 0x0203;      // GL_LEQUAL
    s.depth_mask = 1;
    s.active_unit = s.client_active_unit = 0x84C0;  // GL_TEXTURE0
    s.matrix_mode = 0x1700;                         // GL_MODELVIEW
    s.modelview_depth = s.projection_depth = s.texture_depth = 1;
    s.polygon_mode[0] = s.polygon_mode[1] = 0x1B02;  // GL_FILL
    s.blend_src = 1;
    // Ones at indices 0, 5, 10 and 15 of the 16 floats are the diagonal of a 4 x 4 matrix, giving
    // identity modelview and projection matrices.
    s.modelview[0] = s.modelview[5] = s.modelview[10] = s.modelview[15] = 1;
    s.projection[0] = s.projection[5] = s.projection[10] = s.projection[15] = 1;
    for (float& c : s.color) c = 1;
    // Only the viewport's width and height are set, to 640 x 360, so the "viewport" case's move of
    // the x origin to 10 differs from zero.
    s.viewport[2] = 640;
    s.viewport[3] = 360;
    return s;
}

// One row of the table: a label printed on failure, a change applied to a copy of the default
// state, the leave mask handed to the comparison, and the exact report expected.
struct Case {
    const char* what;
    std::function<void(GlSnapshot&)> change;
    // A LEAVES_* mask; the "two at once" row shows that a mask for an unrelated kind (fog) excuses
    // neither alpha test nor culling.
    unsigned leaves;
    const char* expected;  // "" when allowed
};

// Several changes come back in one string joined by ", ", in the order the comparison checks them,
// as the viewport, light and two-at-once rows expect.
TEST(GlGuard, ReportsWhatAHookLeftUnlessItsTypeDeclaresIt) {
    const Case cases[] = {
        {"nothing", [](GlSnapshot&) {}, LEAVES_NOTHING, ""},
        {"blend on", [](GlSnapshot& s) { s.blend = 1; }, LEAVES_ANY, "GL_BLEND left on"},  // never allowed
        {"depth off", [](GlSnapshot& s) { s.depth_test = 0; }, LEAVES_NOTHING, "GL_DEPTH_TEST left off"},
        {"texturing off", [](GlSnapshot& s) { s.texture_2d[0] = 0; }, LEAVES_NOTHING,
         "GL_TEXTURE_2D enable changed on a unit"},
        {"unit 2 on", [](GlSnapshot& s) { s.texture_2d[2] = 1; }, LEAVES_NOTHING,
         "GL_TEXTURE_2D enable changed on a unit"},
        {"unit left active", [](GlSnapshot& s) { s.active_unit += 3; }, LEAVES_NOTHING,
         "active texture unit changed"},
        {"push without pop", [](GlSnapshot& s) { s.modelview_depth = 2; }, LEAVES_MATRICES,
         "modelview stack depth changed"},
        {"projection mode", [](GlSnapshot& s) { s.matrix_mode = 0x1701; }, LEAVES_NOTHING, "matrix mode changed"},
        {"wireframe", [](GlSnapshot& s) { s.polygon_mode[0] = 0x1B01; }, LEAVES_NOTHING, "polygon mode changed"},
        {"depth mask", [](GlSnapshot& s) { s.depth_mask = 0; }, LEAVES_NOTHING, "depth mask changed"},
        {"subtract", [](GlSnapshot& s) { s.blend_equation = 0x800A; }, LEAVES_NOTHING, "blend equation changed"},
        {"blend function", [](GlSnapshot& s) { s.blend_dst = 1; }, LEAVES_NOTHING, "blend function changed"},
        {"blend function declared", [](GlSnapshot& s) { s.blend_dst = 1; }, LEAVES_BLEND_FUNC, ""},
        {"camera", [](GlSnapshot& s) { s.projection[0] = 2; s.modelview[12] = 5; }, LEAVES_MATRICES, ""},
        {"matrices undeclared", [](GlSnapshot& s) { s.modelview[12] = 5; }, LEAVES_COLOR,
         "modelview matrix changed"},
        {"colour", [](GlSnapshot& s) { s.color[3] = 0.5f; }, LEAVES_NOTHING, "current colour changed"},
        {"colour declared", [](GlSnapshot& s) { s.color[3] = 0.5f; }, LEAVES_COLOR, ""},
        {"fog", [](GlSnapshot& s) { s.fog = 1; }, LEAVES_NOTHING, "GL_FOG changed"},
        {"fog declared", [](GlSnapshot& s) { s.fog = 1; }, LEAVES_FOG, ""},
        {"viewport", [](GlSnapshot& s) { s.viewport[0] = 10; s.scissor_test = 1; }, LEAVES_NOTHING,
         "viewport changed, GL_SCISSOR_TEST changed"},
        {"viewport declared", [](GlSnapshot& s) { s.viewport[0] = 10; s.scissor_test = 1; }, LEAVES_VIEWPORT, ""},
        {"program", [](GlSnapshot& s) { s.program = 3; }, LEAVES_NOTHING, "current program changed"},
        {"program declared", [](GlSnapshot& s) { s.program = 3; }, LEAVES_PROGRAM, ""},
        {"light", [](GlSnapshot& s) { s.lighting = 1; s.lights[1] = 1; }, LEAVES_NOTHING,
         "GL_LIGHTING changed, a GL_LIGHTi enable changed"},
        {"light declared", [](GlSnapshot& s) { s.lighting = 1; s.lights[1] = 1; }, LEAVES_LIGHTING, ""},
        {"two at once", [](GlSnapshot& s) { s.alpha_test = 1; s.cull_face = 1; }, LEAVES_FOG,
         "GL_ALPHA_TEST left on, GL_CULL_FACE changed"},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh default state and changes only its own copy, so no row's
        // change can leak into the next.
        const GlSnapshot before = default_state();
        GlSnapshot after = before;
        c.change(after);
        // c.what is streamed so that a failure names the row rather than just the loop.
        EXPECT_EQ(gl_snapshot_compare(before, after, c.leaves), c.expected) << c.what;
    }
}

}  // namespace
