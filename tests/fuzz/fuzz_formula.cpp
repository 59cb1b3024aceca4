// Formulas: any text is parsed twice, once compiled and once left to the tree
// walk, and both are evaluated a few times from the same state. They must
// agree on every code, result, loop pass and variable; a difference aborts.
// (Formulas calling randomize() are only run: it seeds from the clock.)
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "unit/expr/expr_test_util.h"

namespace {

bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

void seed_inputs(TestFormula& f) {
    valuelist_set(f.variables, "x", 0.5);
    valuelist_set(f.variables, "y", -2.0);
    valuelist_set(f.variables, "t", 3.25);
    valuelist_set(f.variables, "n", 7.0);
}

// Every variable of `a` has the same value in `b`.
bool same_variables(const TestFormula& a, const TestFormula& b) {
    const ExprList* list = a.variables;
    for (uint32_t i = 0; i < list->capacity; ++i) {
        const ExprListEntry* e = list->slots[i];
        if (!e) continue;
        double other = 0.0;
        if (valuelist_get(b.variables, e->name, &other) != EXPR_OK || !same(e->value, other)) return false;
    }
    return a.variables->count == b.variables->count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TestFormula compiled, walked;
    seed_inputs(compiled);
    seed_inputs(walked);
    const int pc = compiled.parse(text.c_str());
    const int pw = walked.parse(text.c_str());
    if (pc != pw) std::abort();
    if (pc != EXPR_OK) return 0;
    tree_walk_only(walked.object);
    // randomize() seeds from the clock: the two runs may draw differently.
    std::string bare;  // without comments and blanks, as names are read
    int depth = 0;
    for (char ch : text) {
        if (ch == '<') depth++;
        else if (ch == '>' && depth > 0) depth--;
        else if (depth == 0 && ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r') bare += ch;
    }
    const bool clocked = bare.find("randomize") != std::string::npos;

    // A small budget keeps nested endless loops short; both forms count the
    // same passes, so they stop at the same place.
    for (int round = 0; round < 3; ++round) {
        ExprBudget bc, bw;
        bc.limit = bw.limit = 2000;
        double rc = 0.0, rw = 0.0;
        expr_rand_seed(77u + round);
        expr_budget_charge(&bc);
        const int cc = expr_eval(compiled.object, &rc);
        expr_rand_seed(77u + round);
        expr_budget_charge(&bw);
        const int cw = expr_eval(walked.object, &rw);
        expr_budget_charge(nullptr);
        if (clocked) continue;
        if (cc != cw || bc.passes != bw.passes) std::abort();
        if (cc == EXPR_OK && !same(rc, rw)) std::abort();
        if (!same_variables(compiled, walked)) std::abort();
    }
    return 0;
}
