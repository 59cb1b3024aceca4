// Private to the formula library: the evaluator's shortcuts and helpers shared
// by the parser, the evaluator and the built-ins.
#pragma once

#include "expr/expr.h"

// Shortcut tags the parser stores in call nodes whose routine the tree walk
// runs inline. Only set when the argument counts are the routine's own, so
// running the shortcut is the same as calling the routine. The list is also
// the instruction set of compiled programs, in order: the evaluator's
// dispatch table is built from it.
#define EXPR_OPS(X)                                                              \
    X(NONE)                                                                      \
    X(SEQUENCE)                                                                  \
    X(ADD)                                                                       \
    X(SUBTRACT)                                                                  \
    X(MULTIPLY)                                                                  \
    X(DIVIDE)                                                                    \
    X(NEGATE)                                                                    \
    /* Compiled programs only: a pure math routine called directly. */          \
    X(FN1)         /* fn1(a) */                                                  \
    X(FN1_CHECKED) /* fn1(a), math check */                                      \
    X(FN2)         /* fn2(a, b) */                                               \
    X(FN2_CHECKED) /* fn2(a, b), math check */                                   \
    X(SIN)         /* sin(a) */                                                  \
    X(COS)         /* cos(a) */                                                  \
    X(COPY)        /* assignment of a value computed elsewhere */                \
    X(CALL)        /* the node's routine, with its unevaluated arguments */      \
    /* Built-ins compiled into the program itself. */                            \
    X(IF)                                                                        \
    X(SELECT)                                                                    \
    X(FOR)                                                                       \
    X(MIN)                                                                       \
    X(MAX)                                                                       \
    X(CLIP)  /* clip(a, b, c) */                                                 \
    X(CLAMP) /* clamp(a, b, c), math check */                                    \
    X(MIN2)  /* min(a, b): dst = b < a ? b : a */                                \
    X(MAX2)  /* max(a, b): dst = b > a ? b : a */                                \
    X(PASSED) /* a for()'s value: dst = *b != 0 ? *a : 0 (b counts its passes) */ \
    X(PRODUCTS_ADD)      /* dst = (a * b) + (c * d) */                          \
    X(PRODUCTS_SUBTRACT) /* dst = (a * b) - (c * d) */                          \
    X(SIN_PRODUCT)       /* dst = sin(a * b) */                                 \
    X(COS_PRODUCT)       /* dst = cos(a * b) */                                 \
    X(SIN_AFFINE)        /* dst = c + d * sin(a * b): an oscillator */          \
    X(COS_AFFINE)        /* dst = c + d * cos(a * b) */                         \
    /* Control flow of compiled programs. Everything above writes only dst, */   \
    /* and only on success. */                                                   \
    X(JUMP)              /* to `jump` */                                         \
    X(JUMP_ZERO)         /* to `jump` when a = 0 (NaN does not jump) */          \
    X(JUMP_SIGN)         /* to `jump`, `on_zero` or `on_positive` by the sign */ \
                         /* of a; a NaN goes on */                               \
    X(JUMP_UNLESS_EQUAL) /* a comparison and the jump on its 0, in one */        \
    X(JUMP_UNLESS_ABOVE)                                                         \
    X(JUMP_UNLESS_BELOW)                                                         \
    /* The jump back of a for(): when the condition holds, ++*dst (code 18 */    \
    /* past EXPR_MAX_PASSES) and to `jump`; the test kinds as above. */          \
    X(LOOP_NONZERO)                                                              \
    X(LOOP_IF_EQUAL)                                                             \
    X(LOOP_IF_ABOVE)                                                             \
    X(LOOP_IF_BELOW)                                                             \
    X(MIN_STEP) /* dst = b < dst ? b : dst */                                    \
    X(MAX_STEP) /* dst = b > dst ? b : dst */                                    \
    X(END)      /* end of a program: its value is *a */

enum ExprOp : uint8_t {
#define EXPR_OP_ENUM(name) EXPR_OP_##name,
    EXPR_OPS(EXPR_OP_ENUM)
#undef EXPR_OP_ENUM
    // Two operators in one instruction: (a op1 b) op2 c, or c op2 (a op1 b),
    // for op1 and op2 in add, subtract, multiply, divide (4 x 4 each side).
    EXPR_OP_FUSED_LEFT,
    EXPR_OP_FUSED_RIGHT = EXPR_OP_FUSED_LEFT + 16,
    EXPR_OP_FUSED_END = EXPR_OP_FUSED_RIGHT + 16,
};

// How a routine called with these counts can run inline.
struct ExprInline {
    uint8_t op = EXPR_OP_NONE;
    double (*fn1)(double) = nullptr;
    double (*fn2)(double, double) = nullptr;
};
ExprInline expr_routine_inline(ExprRoutine routine, int count, int ref_count);
// clip(v[0], v[1], v[2]) and clamp(...): 0, or 19 for clamp with lo = hi.
int expr_clip(const double* v, double* result);
int expr_clamp(const double* v, double* result);
double expr_fn_sin(double x);  // the math behind sin() and cos()
double expr_fn_cos(double x);
double expr_fn_equal(double a, double b);  // equal(), above(), below()
double expr_fn_above(double a, double b);
double expr_fn_below(double a, double b);

// Math check: a NaN out of non-NaN arguments, or an infinity out of finite ones.
inline bool expr_math_error(double r, double a) {
    return (r != r && a == a) || (__builtin_isinf(r) && __builtin_isfinite(a));
}
inline bool expr_math_error(double r, double a, double b) {
    return (r != r && a == a && b == b) ||
           (__builtin_isinf(r) && __builtin_isfinite(a) && __builtin_isfinite(b));
}

// One instruction of a compiled program. Operands point at constants in the
// tree, at live variable values or at the object's registers.
struct ExprInstr {
    uint8_t op;
    double* dst;
    const double* a;
    union {
        const double* b;
        const ExprInstr* on_zero;  // JUMP_SIGN
    };
    union {
        const double* c;               // fused instructions: the outer operator's other operand
        const ExprInstr* on_positive;  // JUMP_SIGN
    };
    union {
        double (*fn1)(double);
        double (*fn2)(double, double);
        const ExpressionNode* node;  // EXPR_OP_CALL
        const ExprInstr* jump;       // jumps
        const double* d;             // PRODUCTS_*: the second product's other factor
    };
};

// A program's instructions end with an END instruction, whose `a` is where
// the subtree's value is once the program ran.
struct ExprProgram {
    const ExprInstr* begin;
};

// Compiles the object's tree (after a successful parse). Without memory the
// object simply keeps walking the tree.
void expr_compile(ExpressionObject* object);
void expr_compiled_free(ExprCompiled* compiled);
int expr_run_program(const ExpressionObject* object, const ExprProgram* program, double* result);

// The budget evaluations on this thread are charged to, or null.
extern thread_local ExprBudget* expr_budget;
// Counts one started for() pass against the budget: false once it is spent.
inline bool expr_budget_pass() {
    ExprBudget* b = expr_budget;
    return !b || ++b->passes <= b->limit;
}

// Evaluation of a node known to exist (no argument checks).
int expr_eval_tree(const ExpressionObject* object, const ExpressionNode* node, double* result);

// Leaves are read in place; everything else goes through the evaluator.
inline int expr_eval_arg(const ExpressionObject* object, const ExpressionNode* node, double* result) {
    if (node->kind == EXPR_NODE_VALUE) {
        *result = node->value;
        return EXPR_OK;
    }
    if (node->kind == EXPR_NODE_VARIABLE) {
        *result = *node->variable;
        return EXPR_OK;
    }
    return expr_eval_tree(object, node, result);
}

// The live value of a variable, created with 0 when new (parser use): 0 or 1.
int expr_variable_slot(VariableList* list, const char* name, double** address);

// Releases what a node owns (its argument arrays, recursively), not the node.
void expr_node_release(ExpressionNode* node);
