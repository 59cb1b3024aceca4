// Test helpers: a formula object over its own fresh lists.
#pragma once

#include "expr/expr_internal.h"

// Owns three fresh lists and one formula object over them; copying is disabled so that no two
// objects free the same lists.
struct TestFormula {
    FunctionList* functions = nullptr;
    VariableList* variables = nullptr;
    ConstantList* constants = nullptr;
    ExpressionObject* object = nullptr;
    double result = 0.0;

    // The lists are made and filled before expr_create, which is handed them.
    TestFormula() {
        exprlist_create(&functions);
        exprlist_create(&variables);
        exprlist_create(&constants);
        funclist_add_builtins(functions);
        constlist_add_defaults(constants);
        expr_create(&object, functions, variables, constants);
    }
    // The object is freed before the lists it was created over.
    ~TestFormula() {
        expr_free(object);
        exprlist_free(functions);
        exprlist_free(variables);
        exprlist_free(constants);
    }
    TestFormula(const TestFormula&) = delete;
    TestFormula& operator=(const TestFormula&) = delete;

    int parse(const char* text) { return expr_parse(object, text); }
};

// Drops the compiled programs so that evaluation walks the tree.
inline void tree_walk_only(ExpressionNode* node) {
    node->program = nullptr;
    // Only call and assignment nodes have children in args, so only those are followed.
    if (node->kind == EXPR_NODE_CALL || node->kind == EXPR_NODE_ASSIGNMENT) {
        for (int i = 0; i < node->count; ++i) tree_walk_only(&node->args[i]);
    }
}
inline void tree_walk_only(ExpressionObject* object) {
    if (object && object->root) tree_walk_only(object->root);
}
