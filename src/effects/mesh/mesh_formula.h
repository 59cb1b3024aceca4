// The per-point formula of efxRenderMesh2: inputs x, y, r, p and the engine
// variables in, texture coordinates u, v out, for every point of a mesh.
// Pure: the formula library and the mesh arithmetic only, so that the work a
// frame costs can be measured without a window.
#pragma once

#include "effects/mesh/distortion_mesh.h"
#include "expr/expr.h"

struct MeshFormula {
    ExpressionHolder holder;
    bool compiled = false;  // the text parsed; an uncompiled formula is never run
    // Resolved once: the inputs x, y, r, p and the results u, v.
    double* x = nullptr;
    double* y = nullptr;
    double* r = nullptr;
    double* p = nullptr;
    double* u = nullptr;
    double* v = nullptr;
};

// The address of a variable of the holder's list, created at `initial` when the
// formula does not mention it (a result it never sets then keeps that value).
// Null without a list.
double* mesh_formula_variable(ExpressionHolder& holder, const char* name, double initial);

// After compiling `f.holder` (whose code tells whether it parsed): resolves the
// six variables. u and v start at 0.
void mesh_formula_prepare(MeshFormula& f);

// Evaluates the formula at every point of `mesh` in index order, storing the
// engine variables before each point, and sets each point's texture coordinate
// to (u * su, v * sv). A failed evaluation leaves u and v as they were.
// Returns the first non-zero code (0 when all went well); nothing for a formula
// that did not compile.
int mesh_formula_run(MeshFormula& f, const double (&engine)[EXPR_ENGINE_VAR_COUNT], MeshPoint* mesh, int count,
                     float su, float sv);
