// The formula probe: one formula evaluated once, with the engine's own
// formula code and the variables the engine binds for the section that holds
// it, for a tool that shows a formula's value at a time (or why it has none).
// Pure: no SDL, GL or files.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "expr/expr.h"

struct Section;

using FormulaVariables = std::vector<std::pair<std::string, double>>;

struct FormulaProbe {
    bool ok = false;
    double value = 0;             // the formula's value: that of its last statement
    FormulaVariables variables;   // every variable of the formula after the evaluation, by name
    std::string error;            // in words when !ok: the engine's message and the code's meaning
};

// Compiles `text` as a section's formula is compiled (spaces removed, the
// built-ins and constants), stores the engine variables (`engine`, in
// expr_engine_var_names order), then `inputs`, and evaluates once under the
// loop budget a section has in one frame. Each probe starts from fresh
// variables: a formula that accumulates (x = x + 1;) shows one step.
FormulaProbe formula_probe(const std::string& text, const double (&engine)[EXPR_ENGINE_VAR_COUNT],
                           const FormulaVariables& inputs);

// Where a section's formula is probed.
struct FormulaProbeAt {
    float demo_time = 0;      // seconds; t is demo_time - the section's start
    double beat = 0;          // the beat level, 0 to 1 (0 without a sound section)
    double fps = 0;           // the frame rate formulas read as fps
    FormulaVariables inputs;  // values for the type's inputs (x, y, age ...), which start at 0 otherwise
};

// The formula that starts at string `string_index` of section `s` (its text
// as the type joins its strings), probed as the engine evaluates it while the
// section runs: t = demo_time - start, tend = the section's duration, beat
// and fps as given, vpWidth and vpHeight from the window keys as the picture
// geometry computes them, rttWidth and rttHeight from the keys; the inputs
// its type stores (efxRenderMesh2's x, y, r, p; particleMatrix2's count, px,
// ... age; objectShader2's x0 ... v; objectShader's n) at the engine's initial
// 0 unless given, and the placement results a type reads (tx ... sz) at
// their initial values. A string that starts no formula of the section's
// type gives ok false and "string N of this section is no formula".
FormulaProbe formula_probe_section(const Section& s, int string_index, const FormulaProbeAt& at);
