// The evaluator and the internal operator routines.
//
// Every routine receives its argument nodes unevaluated and evaluates them in
// order; the first failing argument's code is returned unchanged. The parser
// tags calls of the operator routines so that the tree walk runs them inline:
// the same arithmetic, without an indirect call. Nodes with a compiled program
// (expr_compile.cpp) run that instead.
#include <cmath>

#include "expr/expr_internal.h"

namespace {

// Both operands, left first.
inline int eval_pair(const ExpressionObject* o, const ExpressionNode* args, double* a, double* b) {
    int code = expr_eval_arg(o, &args[0], a);
    return code ? code : expr_eval_arg(o, &args[1], b);
}

// The operator bodies, shared by the inline shortcuts and the routines.
// Statements are mostly assignments: those run here, saving a call each.
inline int run_sequence(const ExpressionObject* o, const ExpressionNode* args, int count,
                        double* result) {
    for (int i = 0; i < count; ++i) {
        const ExpressionNode* a = &args[i];
        int code;
        if (a->program) {
            if ((code = expr_run_program(o, a->program, result))) return code;
        } else if (a->kind == EXPR_NODE_ASSIGNMENT) {
            if ((code = expr_eval_arg(o, &a->args[0], result))) return code;
            *a->variable = *result;
        } else if ((code = expr_eval_arg(o, a, result))) {
            return code;
        }
    }
    return EXPR_OK;
}

template <class F>
inline int run_binary(const ExpressionObject* o, const ExpressionNode* args, double* result, F f) {
    double a, b;
    int code = eval_pair(o, args, &a, &b);
    return code ? code : f(a, b, result);
}

template <class F>
inline int run_unary(const ExpressionObject* o, const ExpressionNode* args, double* result, F f) {
    double a;
    int code = expr_eval_arg(o, &args[0], &a);
    if (!code) *result = f(a);
    return code;
}

inline int add(double a, double b, double* r) { *r = a + b; return EXPR_OK; }
inline int subtract(double a, double b, double* r) { *r = a - b; return EXPR_OK; }
inline int multiply(double a, double b, double* r) { *r = a * b; return EXPR_OK; }
// b = 0 exactly is code 20.
inline int divide(double a, double b, double* r) {
    if (b == 0.0) return EXPR_DIVISION_BY_ZERO;
    *r = a / b;
    return EXPR_OK;
}
inline double negate(double a) { return -a; }

}  // namespace

int expr_eval_tree(const ExpressionObject* o, const ExpressionNode* node, double* result) {
    if (node->program) return expr_run_program(o, node->program, result);
    switch (node->kind) {
    case EXPR_NODE_VALUE:
        *result = node->value;
        return EXPR_OK;
    case EXPR_NODE_VARIABLE:
        *result = *node->variable;
        return EXPR_OK;
    case EXPR_NODE_ASSIGNMENT: {
        int code = expr_eval_arg(o, &node->args[0], result);
        if (code) return code;
        *node->variable = *result;
        return EXPR_OK;
    }
    case EXPR_NODE_CALL:
        break;
    default:
        return EXPR_INTERNAL;
    }
    const ExpressionNode* args = node->args;
    switch (node->op) {
    case EXPR_OP_SEQUENCE: return run_sequence(o, args, node->count, result);
    case EXPR_OP_ADD: return run_binary(o, args, result, add);
    case EXPR_OP_SUBTRACT: return run_binary(o, args, result, subtract);
    case EXPR_OP_MULTIPLY: return run_binary(o, args, result, multiply);
    case EXPR_OP_DIVIDE: return run_binary(o, args, result, divide);
    case EXPR_OP_NEGATE: return run_unary(o, args, result, negate);
    default:
        if (!node->routine) return EXPR_INTERNAL;
        return node->routine(o, args, node->count, node->refs, node->ref_count, result);
    }
}

int expr_eval_node(const ExpressionObject* object, const ExpressionNode* node, double* result) {
    if (!object || !node || !result) return EXPR_MISSING;
    return expr_eval_tree(object, node, result);
}

thread_local ExprBudget* expr_budget = nullptr;

void expr_budget_charge(ExprBudget* budget) { expr_budget = budget; }
ExprBudget* expr_budget_charged() { return expr_budget; }

int expr_eval(const ExpressionObject* object, double* result) {
    if (!object || !result) return EXPR_MISSING;
    if (object->failed || !object->parsed || !object->root) return EXPR_NOT_PARSED;
    if (expr_budget && expr_budget->spent()) return EXPR_LIMIT;
    // Most formulas compile whole into one program: run it without the walk.
    if (const ExprProgram* program = object->root->program) return expr_run_program(object, program, result);
    return expr_eval_tree(object, object->root, result);
}

// ---------------------------------------------------------------------------
// Internal routines, as called through a node without a shortcut or by a
// caller of their own.
// ---------------------------------------------------------------------------

namespace {

bool bad_count(const ExpressionNode* args, int count, int wanted, int ref_count) {
    return count != wanted || ref_count != 0 || !args;
}

}  // namespace

int expr_op_sequence(const ExpressionObject* o, const ExpressionNode* args, int count,
                     double* const*, int ref_count, double* result) {
    if (count < 0 || ref_count != 0 || (count > 0 && !args)) return EXPR_ARG_COUNT;
    return run_sequence(o, args, count, result);
}

int expr_op_add(const ExpressionObject* o, const ExpressionNode* args, int count, double* const*,
                int ref_count, double* result) {
    return bad_count(args, count, 2, ref_count) ? EXPR_ARG_COUNT : run_binary(o, args, result, add);
}

int expr_op_subtract(const ExpressionObject* o, const ExpressionNode* args, int count,
                     double* const*, int ref_count, double* result) {
    return bad_count(args, count, 2, ref_count) ? EXPR_ARG_COUNT
                                                : run_binary(o, args, result, subtract);
}

int expr_op_multiply(const ExpressionObject* o, const ExpressionNode* args, int count,
                     double* const*, int ref_count, double* result) {
    return bad_count(args, count, 2, ref_count) ? EXPR_ARG_COUNT
                                                : run_binary(o, args, result, multiply);
}

int expr_op_divide(const ExpressionObject* o, const ExpressionNode* args, int count,
                   double* const*, int ref_count, double* result) {
    return bad_count(args, count, 2, ref_count) ? EXPR_ARG_COUNT
                                                : run_binary(o, args, result, divide);
}

int expr_op_negate(const ExpressionObject* o, const ExpressionNode* args, int count,
                   double* const*, int ref_count, double* result) {
    return bad_count(args, count, 1, ref_count) ? EXPR_ARG_COUNT
                                                : run_unary(o, args, result, negate);
}
