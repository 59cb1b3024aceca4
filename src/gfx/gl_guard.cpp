// The GL state guard of test builds. Every hook starts from the default state
// and leaves it as it found it, except for what its type declares in
// `leaves` (a camera's matrices, a fog, a bound program...). The guard takes
// the state before each hook and compares it after, and ends the run naming
// the type, the hook and every difference. Compiled in unless VANTOR_GL_GUARD
// is 0 (release builds); switched on by the environment variable
// VANTOR_GL_GUARD=1 (the GL tests set it for every run). While it is on, the
// guard can also tally the init and exec hooks that ran, per type, into the
// file that VANTOR_HOOK_TALLY names (written at exit), so a test can tell
// which types of a production really played.
#include "gfx/gfx_internal.h"  // first: GLEW before any GL header

#include "gfx/gl_guard.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Differences {
    std::string text;
    void add(bool differs, const char* what) {
        if (!differs) return;
        if (!text.empty()) text += ", ";
        text += what;
    }
};

template <class T, size_t N>
bool differ(const T (&a)[N], const T (&b)[N]) {
    return memcmp(a, b, sizeof a) != 0;
}

}  // namespace

std::string gl_snapshot_compare(const GlSnapshot& a, const GlSnapshot& b, unsigned leaves) {
    Differences d;
    d.add(a.blend != b.blend, b.blend ? "GL_BLEND left on" : "GL_BLEND left off");
    d.add(a.alpha_test != b.alpha_test, b.alpha_test ? "GL_ALPHA_TEST left on" : "GL_ALPHA_TEST left off");
    d.add(a.depth_test != b.depth_test, b.depth_test ? "GL_DEPTH_TEST left on" : "GL_DEPTH_TEST left off");
    d.add(a.cull_face != b.cull_face, "GL_CULL_FACE changed");
    d.add(a.stencil_test != b.stencil_test, "GL_STENCIL_TEST changed");
    d.add(differ(a.texture_1d, b.texture_1d), "GL_TEXTURE_1D enable changed on a unit");
    d.add(differ(a.texture_2d, b.texture_2d), "GL_TEXTURE_2D enable changed on a unit");
    d.add(differ(a.cube_map, b.cube_map), "GL_TEXTURE_CUBE_MAP enable changed on a unit");
    d.add(a.blend_equation != b.blend_equation, "blend equation changed");
    d.add(a.depth_func != b.depth_func, "depth function changed");
    d.add(a.depth_mask != b.depth_mask, "depth mask changed");
    d.add(a.active_unit != b.active_unit, "active texture unit changed");
    d.add(a.client_active_unit != b.client_active_unit, "client active texture unit changed");
    d.add(a.matrix_mode != b.matrix_mode, "matrix mode changed");
    d.add(a.modelview_depth != b.modelview_depth, "modelview stack depth changed");
    d.add(a.projection_depth != b.projection_depth, "projection stack depth changed");
    d.add(a.texture_depth != b.texture_depth, "texture stack depth changed");
    d.add(differ(a.polygon_mode, b.polygon_mode), "polygon mode changed");
    if (!(leaves & LEAVES_BLEND_FUNC))
        d.add(a.blend_src != b.blend_src || a.blend_dst != b.blend_dst, "blend function changed");
    if (!(leaves & LEAVES_MATRICES)) {
        d.add(differ(a.modelview, b.modelview), "modelview matrix changed");
        d.add(differ(a.projection, b.projection), "projection matrix changed");
    }
    if (!(leaves & LEAVES_COLOR)) d.add(differ(a.color, b.color), "current colour changed");
    if (!(leaves & LEAVES_FOG)) d.add(a.fog != b.fog, "GL_FOG changed");
    if (!(leaves & LEAVES_VIEWPORT)) {
        d.add(differ(a.viewport, b.viewport), "viewport changed");
        d.add(a.scissor_test != b.scissor_test, "GL_SCISSOR_TEST changed");
    }
    if (!(leaves & LEAVES_PROGRAM)) d.add(a.program != b.program, "current program changed");
    if (!(leaves & LEAVES_LIGHTING)) {
        d.add(a.lighting != b.lighting, "GL_LIGHTING changed");
        d.add(differ(a.lights, b.lights), "a GL_LIGHTi enable changed");
    }
    return d.text;
}


#if VANTOR_GL_GUARD

namespace {

GLboolean enabled(GLenum cap) { return glIsEnabled(cap); }

GlSnapshot take() {
    GlSnapshot s;
    memset(&s, 0, sizeof s);
    s.blend = enabled(GL_BLEND);
    s.alpha_test = enabled(GL_ALPHA_TEST);
    s.depth_test = enabled(GL_DEPTH_TEST);
    s.cull_face = enabled(GL_CULL_FACE);
    s.stencil_test = enabled(GL_STENCIL_TEST);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &s.active_unit);
    glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &s.client_active_unit);
    for (int u = 0; u < GUARD_UNITS && u < gl_caps.texture_units; u++) {
        glActiveTexture(GL_TEXTURE0 + u);
        s.texture_1d[u] = enabled(GL_TEXTURE_1D);
        s.texture_2d[u] = enabled(GL_TEXTURE_2D);
        s.cube_map[u] = enabled(GL_TEXTURE_CUBE_MAP);
    }
    glActiveTexture(static_cast<GLenum>(s.active_unit));
    glGetIntegerv(GL_BLEND_EQUATION, &s.blend_equation);
    glGetIntegerv(GL_DEPTH_FUNC, &s.depth_func);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depth_mask);
    glGetIntegerv(GL_MATRIX_MODE, &s.matrix_mode);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.modelview_depth);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &s.projection_depth);
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &s.texture_depth);
    glGetIntegerv(GL_POLYGON_MODE, s.polygon_mode);
    glGetIntegerv(GL_BLEND_SRC, &s.blend_src);
    glGetIntegerv(GL_BLEND_DST, &s.blend_dst);
    glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview);
    glGetFloatv(GL_PROJECTION_MATRIX, s.projection);
    glGetFloatv(GL_CURRENT_COLOR, s.color);
    s.fog = enabled(GL_FOG);
    glGetIntegerv(GL_VIEWPORT, s.viewport);
    s.scissor_test = enabled(GL_SCISSOR_TEST);
    if (glUseProgram) glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
    s.lighting = enabled(GL_LIGHTING);
    for (int i = 0; i < 8; i++) s.lights[i] = enabled(GL_LIGHT0 + i);
    // The queries themselves raise no error on a valid context; leave any
    // error a hook raised for the default state's own check.
    return s;
}

// Snapshots of the hooks running now (efxRepeat runs its wrapped section's
// hooks inside its own).
std::vector<GlSnapshot> stack;

// Init and exec hooks run per type, and the file they are written to at exit
// (none: no tally).
long play_tally[SECTION_TYPE_COUNT];
std::string tally_path;

void tally_write() {
    FILE* f = fopen(tally_path.c_str(), "w");
    if (!f) return;
    for (int t = 0; t < SECTION_TYPE_COUNT; t++) {
        if (play_tally[t] > 0) fprintf(f, "%s %ld\n", SECTION_TYPE_NAMES[t], play_tally[t]);
    }
    fclose(f);
}

void guard_before(const Section*, int, HookKind) { stack.push_back(take()); }

void guard_after(const Section*, int type, HookKind kind) {
    if (stack.empty()) return;
    const GlSnapshot before = stack.back();
    stack.pop_back();
    const unsigned leaves = type >= 0 && type < SECTION_TYPE_COUNT ? section_types[type].leaves : LEAVES_NOTHING;
    const std::string differences = gl_snapshot_compare(before, take(), leaves);
    if (differences.empty()) {
        const bool plays = kind == HOOK_INIT || kind == HOOK_EXEC;
        if (plays && type >= 0 && type < SECTION_TYPE_COUNT) play_tally[type]++;
        return;
    }
    const char* name = type >= 0 && type < SECTION_TYPE_COUNT ? SECTION_TYPE_NAMES[type] : "unknown";
    fprintf(stderr, "GL state guard: section type '%s', hook %s: %s\n", name, hook_kind_name(kind),
            differences.c_str());
    fflush(stderr);
    // The run fails at once, before the state spreads to other sections.
    _Exit(GL_GUARD_EXIT_CODE);
}

}  // namespace

bool gl_state_guard_install() {
    const char* on = getenv("VANTOR_GL_GUARD");
    if (!on || strcmp(on, "1") != 0) return false;
    stack.clear();
    section_hook_observer.before = guard_before;
    section_hook_observer.after = guard_after;
    const char* tally = getenv("VANTOR_HOOK_TALLY");
    if (tally && *tally && tally_path.empty()) {
        tally_path = tally;
        atexit(tally_write);
    }
    return true;
}

#else

bool gl_state_guard_install() { return false; }

#endif
