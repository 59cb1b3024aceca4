// The GL state guard's record and its rule, apart from reading GL (so that
// the rule is tested without a context). See gl_state_guard_install in
// gfx/gfx.h.
#pragma once

#include <string>

// The GL state compared before and after a hook, grouped by the GlLeaves bit
// that lets a type leave it changed. Plain types: GLboolean is an unsigned
// char, GLint an int, GLfloat a float.
constexpr int GUARD_UNITS = 4;  // the units multitex_enable uses

// The state compared, grouped by what a type may declare it leaves.
struct GlSnapshot {
    // Enables (never allowed to change, except through `leaves` below).
    unsigned char blend, alpha_test, depth_test, cull_face, stencil_test;
    unsigned char texture_1d[GUARD_UNITS], texture_2d[GUARD_UNITS], cube_map[GUARD_UNITS];
    int blend_equation, depth_func;
    unsigned char depth_mask;
    int active_unit, client_active_unit, matrix_mode;
    int modelview_depth, projection_depth, texture_depth;
    int polygon_mode[2];
    // LEAVES_BLEND_FUNC
    int blend_src, blend_dst;
    // LEAVES_MATRICES
    float modelview[16], projection[16];
    // LEAVES_COLOR
    float color[4];
    // LEAVES_FOG
    unsigned char fog;
    // LEAVES_VIEWPORT
    int viewport[4];
    unsigned char scissor_test;
    // LEAVES_PROGRAM
    int program;
    // LEAVES_LIGHTING
    unsigned char lighting, lights[8];
};


// The differences between the state before a hook (`a`) and after it (`b`)
// that `leaves` (GlLeaves bits) does not allow, as "GL_BLEND left on,
// viewport changed"; empty when there are none.
std::string gl_snapshot_compare(const GlSnapshot& a, const GlSnapshot& b, unsigned leaves);
