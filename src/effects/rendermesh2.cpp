// efxRenderMesh2: the frame redrawn through a 41 x 41 grid whose texture
// coordinates come from a formula evaluated at every point (inputs x, y, r, p
// and the engine variables; results u, v) and whose colour comes from a second
// formula evaluated once a frame (results red, green, blue, alpha).
// Strings: 0 the deformation formula, 1 the colour formula.
#include "effects/distortion_common.h"
#include "expr/expr.h"

namespace {

// A formula with the addresses of the variables it exchanges, resolved once
// at load so that a point costs no name lookup.
template <int IN, int OUT>
struct Formula {
    ExpressionHolder holder;
    bool compiled = false;
    double* in[IN > 0 ? IN : 1] = {};
    double* out[OUT] = {};
};

// The address of a variable of the holder's list, created (at `initial`) when
// the formula does not mention it. Null without a list.
double* variable_slot(ExpressionHolder& h, const char* name, double initial) {
    if (!h.variables) return nullptr;
    double* slot = nullptr;
    if (valuelist_slot(h.variables, name, &slot) != EXPR_OK) {
        valuelist_set(h.variables, name, initial);
        valuelist_slot(h.variables, name, &slot);
    }
    return slot;
}

struct RenderMesh2State : DistortionState {
    MeshPoint mesh[RENDER_MESH2_N * RENDER_MESH2_N];
    double color[4] = {1, 1, 1, 1};
    Formula<4, 2> deform;  // in: x, y, r, p; out: u, v
    Formula<0, 4> colour;  // out: red, green, blue, alpha
};

}  // namespace

void efxrendermesh2_load() {
    const Section& s = *current_section;
    RenderMesh2State* st = section_state_make<RenderMesh2State>();
    st->valid = false;
    if (s.string_count != 2) {
        section_error("2 strings needed (equation for deformation and RGBA variation)");
        return;
    }
    render_mesh2_vertices(st->mesh);
    st->deform.holder.text = s.strings[0];
    st->deform.compiled = expression_compile(&st->deform.holder) == EXPR_OK;
    st->colour.holder.text = s.strings[1];
    st->colour.compiled = expression_compile(&st->colour.holder) == EXPR_OK;
    // Results a formula never sets keep their start values: u and v 0, the colour 1.
    const char* const inputs[4] = {"x", "y", "r", "p"};
    for (int k = 0; k < 4; ++k) st->deform.in[k] = variable_slot(st->deform.holder, inputs[k], 0.0);
    st->deform.out[0] = variable_slot(st->deform.holder, "u", 0.0);
    st->deform.out[1] = variable_slot(st->deform.holder, "v", 0.0);
    const char* const colours[4] = {"red", "green", "blue", "alpha"};
    for (int k = 0; k < 4; ++k) st->colour.out[k] = variable_slot(st->colour.holder, colours[k], st->color[k]);
    st->valid = true;
}

void efxrendermesh2_exec() {
    const Section& s = *current_section;
    RenderMesh2State* st = distortion_state<RenderMesh2State>();
    if (!st) return;
    const RenderGeometry& g = render_geometry;
    distortion_copy_frame();

    // A formula that failed to compile was reported at load and is not run;
    // an evaluation error is reported once a frame, at the first point it hits.
    if (st->deform.compiled && st->deform.out[0] && st->deform.out[1]) {
        Formula<4, 2>& f = st->deform;
        bool reported = false;
        for (MeshPoint& m : st->mesh) {
            expression_set_engine_vars(&f.holder);
            *f.in[0] = m.x;
            *f.in[1] = m.y;
            render_mesh2_polar(m.x, m.y, f.in[2], f.in[3]);
            const int code = expr_holder_eval(&f.holder);
            if (code != EXPR_OK && !reported) {
                section_error("efxRenderMesh2: Expression Evaluation Error for deformation (%d)", code);
                reported = true;
            }
            m.s = static_cast<float>(*f.out[0] * g.rttCoordU);
            m.t = static_cast<float>(*f.out[1] * g.rttCoordV);
        }
    }

    glDisable(GL_DEPTH_TEST);
    section_blend_begin(s, true, false);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    if (st->colour.compiled && st->colour.out[0]) {
        expression_set_engine_vars(&st->colour.holder);
        const int code = expr_holder_eval(&st->colour.holder);
        if (code != EXPR_OK) section_error("efxRenderMesh2: Expression Evaluation Error for RGBA (%d)", code);
        for (int k = 0; k < 4; ++k) st->color[k] = *st->colour.out[k];
    }
    glColor4d(st->color[0], st->color[1], st->color[2], st->color[3]);

    const int n = RENDER_MESH2_N;
    mesh_draw_quads(st->mesh, n);
    section_blend_end(s, true, false);

    if (cfg.debug && cfg.timing) {
        glDisable(GL_TEXTURE_2D);
        glBegin(GL_POINTS);
        for (int i = 0; i < n - 1; ++i) {
            for (int j = 0; j < n - 1; ++j) {
                glVertex2f(st->mesh[i * n + j].x, st->mesh[i * n + j].y);
                glVertex2f(st->mesh[(i + 1) * n + j].x, st->mesh[(i + 1) * n + j].y);
                glVertex2f(st->mesh[(i + 1) * n + j + 1].x, st->mesh[(i + 1) * n + j + 1].y);
                glVertex2f(st->mesh[i * n + j + 1].x, st->mesh[i * n + j + 1].y);
            }
        }
        glEnd();
        glEnable(GL_TEXTURE_2D);
    }
    ortho_pop();
    glEnable(GL_DEPTH_TEST);
}
