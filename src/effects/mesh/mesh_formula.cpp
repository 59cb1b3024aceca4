// The per-point formula of efxRenderMesh2 (no GL).
#include "effects/mesh/mesh_formula.h"

// Like a plain lookup, but a missing name is created with `initial`; there is no slot at all
// without a variable list.
double* mesh_formula_variable(ExpressionHolder& holder, const char* name, double initial) {
    if (!holder.variables) return nullptr;
    double* slot = nullptr;
    if (valuelist_slot(holder.variables, name, &slot) != EXPR_OK) {
        valuelist_set(holder.variables, name, initial);
        valuelist_slot(holder.variables, name, &slot);
    }
    return slot;
}

// compiled ends true only when the expression exists, compiled without error and all six slots
// were obtained; otherwise run leaves the mesh untouched.
void mesh_formula_prepare(MeshFormula& f) {
    f.compiled = f.holder.expression != nullptr && f.holder.code == EXPR_OK;
    f.x = mesh_formula_variable(f.holder, "x", 0.0);
    f.y = mesh_formula_variable(f.holder, "y", 0.0);
    f.r = mesh_formula_variable(f.holder, "r", 0.0);
    f.p = mesh_formula_variable(f.holder, "p", 0.0);
    f.u = mesh_formula_variable(f.holder, "u", 0.0);
    f.v = mesh_formula_variable(f.holder, "v", 0.0);
    if (!f.x || !f.y || !f.r || !f.p || !f.u || !f.v) f.compiled = false;
}

// Returns the first failing code but still evaluates every point. u and v keep their slot values
// between points, so a point whose formula does not assign them reuses the previous point's
// values.
int mesh_formula_run(MeshFormula& f, const double (&engine)[EXPR_ENGINE_VAR_COUNT], MeshPoint* mesh, int count,
                     float su, float sv) {
    if (!f.compiled) return EXPR_OK;
    int first = EXPR_OK;
    for (int k = 0; k < count; ++k) {
        MeshPoint& m = mesh[k];
        // Reset per point, so every evaluation starts from the same engine values whatever an
        // earlier one assigned.
        expr_holder_set_engine(&f.holder, engine);
        *f.x = m.x;
        *f.y = m.y;
        // r and p are written straight into the formula's own slots.
        render_mesh2_polar(m.x, m.y, f.r, f.p);
        const int code = expr_holder_eval(&f.holder);
        if (code != EXPR_OK && first == EXPR_OK) first = code;
        m.s = static_cast<float>(*f.u * su);
        m.t = static_cast<float>(*f.v * sv);
    }
    return first;
}
