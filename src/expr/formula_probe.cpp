// The formula probe: a holder compiled and evaluated once, outside any
// section's hooks, with the engine variables a running section would give it.
#include "expr/formula_probe.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/config.h"
#include "core/section.h"
#include "core/section_files.h"
#include "gfx/gfx_pure.h"

namespace {

// Strips only trailing newlines, e.g. "bad token\n\n" becomes "bad token", so the compiler's
// message can be followed by ": " and the code's text on one line.
std::string line_of(const char* message) {
    std::string m(message);
    while (!m.empty() && m.back() == '\n') m.pop_back();
    return m;
}

// The inputs each formula-taking type stores before evaluating, and the
// results it reads that start other than at 0.
struct TypeInputs {
    const char* type;
    std::vector<const char*> inputs;
    // When true, formula_probe_section appends the nine PLACEMENT_NAMES after the inputs, with sx,
    // sy and sz at 1.0 and the other six at 0.0.
    bool placement;  // reads tx ... sz through the object placement (scales start at 1)
};

// Matched against the section type's name with strcmp; a type without an entry gets no defaults,
// only the caller's values.
const TypeInputs TYPE_INPUTS[] = {
    {"objectShader", {"n"}, true},
    {"objectShader2", {"x0", "y0", "z0", "x", "y", "z", "r", "n", "n0", "u0", "v0", "u", "v"}, true},
    {"particleMatrix2", {"count", "px", "py", "pz", "px0", "py0", "pz0", "n", "r", "age"}, true},
    {"efxRenderMesh2", {"x", "y", "r", "p"}, false},
};

const char* const PLACEMENT_NAMES[9] = {"tx", "ty", "tz", "rx", "ry", "rz", "sx", "sy", "sz"};

}  // namespace

FormulaProbe formula_probe(const std::string& text, const double (&engine)[EXPR_ENGINE_VAR_COUNT],
                           const FormulaVariables& inputs) {
    FormulaProbe probe;
    ExpressionHolder holder;
    holder.text = text;
    std::string compile_error;
    // The compile callback is a captureless lambda, so it reaches compile_error through this
    // thread_local pointer, which is set just before compiling and cleared just after.
    static thread_local std::string* messages = nullptr;
    messages = &compile_error;
    const int code = expr_holder_compile(&holder, [](const char* message) {
        // Only the first reported message is kept.
        if (messages->empty()) *messages = line_of(message);
    });
    messages = nullptr;
    if (code != EXPR_OK || !holder.expression) {
        // When the compiler reported nothing, a generic message names the code. error_offset
        // counts from zero, so offset 4 is shown as "at character 5".
        if (compile_error.empty()) compile_error = "Expression Parse Error " + std::to_string(code);
        probe.error = compile_error + ": " + expr_code_text(code);
        if (holder.error_offset >= 0)
            probe.error += " (at character " + std::to_string(holder.error_offset + 1) + " of '" + holder.text + "')";
        return probe;
    }
    // Engine variables are stored first, then the inputs in their given order.
    expr_holder_set_engine(&holder, engine);
    for (const auto& input : inputs) valuelist_set(holder.variables, input.first.c_str(), input.second);

    // This evaluation's loops are counted against a fresh budget, and whatever budget was charged
    // before is put back right after.
    ExprBudget budget;
    ExprBudget* const outer = expr_budget_charged();
    expr_budget_charge(&budget);
    const int result = expr_holder_eval(&holder);
    expr_budget_charge(outer);

    // Collected even when evaluation failed, from every non-null slot of the list, then sorted by
    // name (and by value for equal names).
    const VariableList* list = holder.variables;
    for (uint32_t i = 0; list && i < list->capacity; i++) {
        const ExprListEntry* e = list->slots[i];
        if (e) probe.variables.emplace_back(e->name, e->value);
    }
    std::sort(probe.variables.begin(), probe.variables.end());
    if (result != EXPR_OK) {
        probe.error = "Expression evaluation Error (" + std::to_string(result) + "): " + holder.text + " (" +
                      expr_code_text(result) + ")";
        return probe;
    }
    probe.ok = true;
    probe.value = holder.result;
    return probe;
}

// Finds the first formula ref whose string index matches exactly.
FormulaProbe formula_probe_section(const Section& s, int string_index, const FormulaProbeAt& at) {
    std::string text;
    bool found = false;
    for (const SectionRef& ref : section_refs(s)) {
        if (ref.kind == REF_FORMULA && ref.string_index == string_index) {
            text = ref.text;
            found = true;
            break;
        }
    }
    if (!found) {
        FormulaProbe probe;
        probe.error = "string " + std::to_string(string_index) + " of this section is no formula";
        return probe;
    }
    GeometryInput geometry{cfg.gl_width, cfg.gl_height, cfg.gl_panoramic != 0, cfg.gl_lowquality != 0,
                           cfg.gl_rttWidth, cfg.gl_rttHeight};
    const RenderGeometry g = render_geometry_compute(geometry, render_aspect_ratio(cfg.gl_panoramic != 0));
    // t is relative to the section: demo_time 12.5 with start 10 gives t = 2.5. The order must
    // match the engine variable order that formula_probe expects.
    const double engine[EXPR_ENGINE_VAR_COUNT] = {
        static_cast<double>(at.demo_time - s.start),
        static_cast<double>(s.duration),
        at.beat,
        at.fps,
        static_cast<double>(g.vpWidth),
        static_cast<double>(g.vpHeight),
        static_cast<double>(cfg.gl_rttWidth),
        static_cast<double>(cfg.gl_rttHeight),
    };
    FormulaVariables inputs;
    // An out-of-range type becomes "", which matches no TYPE_INPUTS entry.
    const char* type = s.type >= 0 && s.type < SECTION_TYPE_COUNT ? SECTION_TYPE_NAMES[s.type] : "";
    for (const TypeInputs& t : TYPE_INPUTS) {
        if (strcmp(t.type, type) != 0) continue;
        for (const char* name : t.inputs) inputs.emplace_back(name, 0.0);
        for (int i = 0; t.placement && i < 9; i++) inputs.emplace_back(PLACEMENT_NAMES[i], i >= 6 ? 1.0 : 0.0);
    }
    // The caller's values replace the defaults of the same name.
    for (const auto& given : at.inputs) {
        // Each given pair removes every earlier pair of that name before being appended, so for
        // duplicate names in at.inputs the last one wins.
        auto same = [&](const std::pair<std::string, double>& v) { return v.first == given.first; };
        inputs.erase(std::remove_if(inputs.begin(), inputs.end(), same), inputs.end());
        inputs.push_back(given);
    }
    return formula_probe(text, engine, inputs);
}
