// The holder of one formula: its text, its own three lists, the parsed object,
// the last result and code. Compiling reports each failed step through a
// callback, so the engine can send the messages to log_error and the
// command-line tool to its own output.
#include <algorithm>
#include <cstdio>

#include "expr/expr_internal.h"

// The names expr_holder_bind_engine stores, index for index with its values array, so callers must
// fill that array in this same order.
const char* const expr_engine_var_names[EXPR_ENGINE_VAR_COUNT] = {
    "t", "tend", "beat", "fps", "vpWidth", "vpHeight", "rttWidth", "rttHeight",
};

namespace {

// Clears every pointer after freeing, so running it twice, or compiling after the destructor's
// logic ran, never frees twice. The engine slots point into the variable list being freed, so they
// are nulled with it and the next bind creates them again.
void release(ExpressionHolder* h) {
    expr_free(h->expression);
    exprlist_free(h->functions);
    exprlist_free(h->variables);
    exprlist_free(h->constants);
    h->expression = nullptr;
    h->functions = nullptr;
    h->variables = nullptr;
    h->constants = nullptr;
    std::fill(std::begin(h->engine_slots), std::end(h->engine_slots), nullptr);
    h->engine_bound = false;
}

// The message goes into a 128-byte buffer and is cut off beyond that; with no callback nothing is
// formatted. Formats without %d get a 0 that is never printed.
void say(void (*report)(const char*), const char* format, int code) {
    if (!report) return;
    char message[128];
    snprintf(message, sizeof message, format, code);
    report(message);
}

}  // namespace

ExpressionHolder::~ExpressionHolder() { release(this); }

// Failing to create a list or the object stops compiling, while failing to fill in built-ins or
// defaults only warns. Such a warning's code stays in h->code only until the next step overwrites
// it, so the return value is that of the last step run.
int expr_holder_compile(ExpressionHolder* h, void (*report)(const char* message)) {
    if (!h) return EXPR_MISSING;
    release(h);  // a second compile starts afresh
    // Stays -1 unless the parse step fails.
    h->error_offset = -1;
    // Only the space character is removed here, and the result is stored back, so a parse error
    // offset counts positions in this stripped text.
    h->text.erase(std::remove(h->text.begin(), h->text.end(), ' '), h->text.end());

    // No release is needed here: the release above already left all three lists and the object
    // null.
    if ((h->code = exprlist_create(&h->functions))) {
        say(report, "Function List Creation Error %d\n", h->code);
        return h->code;
    }
    if ((h->code = funclist_add_builtins(h->functions))) {
        say(report, "Function List Initialization Error %d\n", h->code);
        say(report, "Some internal functions may not be usable\n", 0);
    }
    if ((h->code = exprlist_create(&h->variables))) {
        say(report, "Variable List Creation Error %d\n", h->code);
        // Release leaves h->code alone, so the failure code is still returned.
        release(h);
        return h->code;
    }
    if ((h->code = exprlist_create(&h->constants))) {
        say(report, "Constant List Creation Error %d\n", h->code);
        release(h);
        return h->code;
    }
    if ((h->code = constlist_add_defaults(h->constants))) {
        say(report, "Constant List Initialization Error %d\n", h->code);
        say(report, "Some internal constants may not be usable\n", 0);
    }
    if ((h->code = expr_create(&h->expression, h->functions, h->variables, h->constants))) {
        say(report, "Expression Object Creation Error %d\n", h->code);
        release(h);
        return h->code;
    }
    if ((h->code = expr_parse(h->expression, h->text.c_str()))) {
        // The offset comes from the object before it is freed on the next lines.
        h->error_offset = h->expression->error_offset;
        say(report, "Expression Parse Error %d\n", h->code);
        // The lists stay: inputs can still be stored and results read (absent).
        expr_free(h->expression);
        h->expression = nullptr;
    }
    return h->code;
}

int expr_holder_eval(ExpressionHolder* h) {
    if (!h) return EXPR_MISSING;
    // Storing the code keeps h->code in step with the last call, including when parsing failed.
    if (!h->expression) return h->code = EXPR_NOT_PARSED;
    return h->code = expr_eval(h->expression, &h->result);
}

// The first call looks each name up and keeps the address of its value. Later calls write through
// those addresses with no lookup. A name whose store failed keeps a null slot and is tried again
// on the next call, and engine_bound turns true only once every slot exists.
void expr_holder_bind_engine(ExpressionHolder* h, const double (&values)[EXPR_ENGINE_VAR_COUNT]) {
    if (!h || !h->variables) return;
    bool bound = true;
    for (int i = 0; i < EXPR_ENGINE_VAR_COUNT; ++i) {
        // The first store creates the entry; its address then stays valid.
        if (!h->engine_slots[i]) {
            if (valuelist_set(h->variables, expr_engine_var_names[i], values[i]) == EXPR_OK)
                valuelist_slot(h->variables, expr_engine_var_names[i], &h->engine_slots[i]);
        } else {
            *h->engine_slots[i] = values[i];
        }
        bound = bound && h->engine_slots[i];
    }
    h->engine_bound = bound;
}

// An existing variable keeps its value and `initial` is ignored. A name that cannot be stored
// leaves the second lookup empty, so the result is null, as it is without a variable list.
double* expr_holder_variable(ExpressionHolder& holder, const char* name, double initial) {
    if (!holder.variables) return nullptr;
    double* slot = nullptr;
    if (valuelist_slot(holder.variables, name, &slot) != EXPR_OK) {
        valuelist_set(holder.variables, name, initial);
        valuelist_slot(holder.variables, name, &slot);
    }
    return slot;
}

// Codes not listed here, including negative ones, all give "unknown code".
const char* expr_code_text(int code) {
    switch (code) {
        case EXPR_OK: return "no error";
        case EXPR_NO_MEMORY: return "out of memory, or a name too long to store";
        case EXPR_MISSING: return "something needed is missing (object, list, text or result)";
        case EXPR_NOT_FOUND: return "name not found";
        case EXPR_COMMENT: return "unbalanced comment brackets < >";
        case EXPR_BAD_CHAR: return "character not allowed in a formula";
        case EXPR_PARSE_FAILED: return "an earlier parse of this formula failed";
        case EXPR_ALREADY_PARSED: return "the formula is already parsed";
        case EXPR_EMPTY: return "empty formula";
        case EXPR_PARENTHESES: return "unbalanced parentheses";
        case EXPR_SYNTAX: return "syntax error: empty statement or operand, or a misplaced ';', '&' or ','";
        case EXPR_NO_SEMICOLON: return "the formula does not end with ';'";
        case EXPR_BAD_TOKEN: return "invalid number or name";
        case EXPR_NO_FUNCTION: return "no function of that name";
        case EXPR_ARG_COUNT: return "wrong number of arguments";
        case EXPR_NOT_PARSED: return "the formula was not parsed";
        case EXPR_LIMIT: return "nested too deeply, or a for() with too many passes";
        case EXPR_MATH: return "math error (an argument outside the function's domain)";
        case EXPR_DIVISION_BY_ZERO: return "division by zero";
        case EXPR_NO_VARIABLES: return "the formula has no variable list";
        case EXPR_INTERNAL: return "internal error";
        default: return "unknown code";
    }
}
