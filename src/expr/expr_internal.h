// Private to the formula library: the evaluator's shortcuts and helpers shared
// by the parser, the evaluator and the built-ins.
#pragma once

#include "expr/expr.h"

// Shortcut tags the parser stores in call nodes whose routine the evaluator
// runs inline. Only set when the argument counts are the routine's own, so
// running the shortcut is the same as calling the routine.
enum ExprOp : uint8_t {
    EXPR_OP_NONE = 0,
    EXPR_OP_SEQUENCE,
    EXPR_OP_ADD,
    EXPR_OP_SUBTRACT,
    EXPR_OP_MULTIPLY,
    EXPR_OP_DIVIDE,
    EXPR_OP_NEGATE,
    EXPR_OP_SIN,
    EXPR_OP_COS,
};

// The shortcut for a routine called with these argument counts, or EXPR_OP_NONE.
uint8_t expr_routine_op(ExprRoutine routine, int count, int ref_count);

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
