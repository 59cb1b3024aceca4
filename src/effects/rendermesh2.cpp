// efxRenderMesh2: the frame redrawn through a 41 x 41 grid whose texture
// coordinates come from a formula evaluated at every point (inputs x, y, r, p
// and the engine variables; results u, v) and whose colour comes from a second
// formula evaluated once a frame (results red, green, blue, alpha).
// Strings: 0 the deformation formula, 1 the colour formula.
#include "effects/distortion_common.h"
#include "effects/mesh/mesh_formula.h"
#include "expr/expr.h"

namespace {

struct RenderMesh2State : DistortionState {
    MeshPoint mesh[RENDER_MESH2_N * RENDER_MESH2_N];
    double color[4] = {1, 1, 1, 1};
    MeshFormula deform;
    ExpressionHolder colour;
    bool colour_compiled = false;
    double* colour_out[4] = {};  // red, green, blue, alpha
};

}  // namespace

static void efxrendermesh2_load() {
    const Section& s = *current_section;
    RenderMesh2State* st = section_state_make<RenderMesh2State>();
    st->valid = false;
    if (!section_shape_holds(s)) return;
    render_mesh2_vertices(st->mesh);
    st->deform.holder.text = s.strings[0];
    expression_compile(&st->deform.holder);
    mesh_formula_prepare(st->deform);
    st->colour.text = s.strings[1];
    st->colour_compiled = expression_compile(&st->colour) == EXPR_OK;
    // Colour components the formula never sets keep their start value 1.
    const char* const colours[4] = {"red", "green", "blue", "alpha"};
    for (int k = 0; k < 4; ++k) {
        st->colour_out[k] = mesh_formula_variable(st->colour, colours[k], st->color[k]);
        if (!st->colour_out[k]) st->colour_compiled = false;
    }
    st->valid = true;
}

static void efxrendermesh2_exec() {
    const Section& s = *current_section;
    RenderMesh2State* st = distortion_state<RenderMesh2State>();
    if (!st) return;
    const RenderGeometry& g = render_geometry;
    distortion_copy_frame();

    // A formula that failed to compile was reported at load and is not run;
    // an evaluation error is reported once an activation, not at every point,
    // and the formulas' loops share the section's budget of the frame.
    if (st->deform.compiled) {
        expression_set_engine_vars(&st->deform.holder);
        double engine[EXPR_ENGINE_VAR_COUNT] = {};
        for (int k = 0; k < EXPR_ENGINE_VAR_COUNT; ++k) {
            if (st->deform.holder.engine_slots[k]) engine[k] = *st->deform.holder.engine_slots[k];
        }
        int code;
        {
            SectionFormulaBudget budget;
            code = mesh_formula_run(st->deform, engine, st->mesh, RENDER_MESH2_N * RENDER_MESH2_N, g.rttCoordU,
                                    g.rttCoordV);
        }
        if (expression_error_first(code)) section_error("efxRenderMesh2: Expression Evaluation Error for deformation (%d)", code);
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

    if (st->colour_compiled) {
        expression_set_engine_vars(&st->colour);
        int code;
        {
            SectionFormulaBudget budget;
            code = expr_holder_eval(&st->colour);
        }
        if (expression_error_first(code)) section_error("efxRenderMesh2: Expression Evaluation Error for RGBA (%d)", code);
        for (int k = 0; k < 4; ++k) st->color[k] = *st->colour_out[k];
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

SECTION_TYPE(17, efxRenderMesh2, LEAVES_COLOR | LEAVES_BLEND_FUNC,
             SECTION_HOOKS(nullptr, efxrendermesh2_load, nullptr, efxrendermesh2_exec, nullptr),
             SECTION_SHAPE({needs(SHAPE_STRINGS, 2, "2 strings needed (equation for deformation and RGBA variation)")},
                           {string_names(REF_FORMULA, 0), string_names(REF_FORMULA, 1)}));
