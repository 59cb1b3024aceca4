// The formula parser: text preparation, statements, operators by level, calls,
// numbers and names. Produces a tree whose names are already resolved: constants
// folded to values, variables as addresses of live list values, calls as
// routine addresses.
//
// The parser works on a prepared copy of the text plus a table of matching
// parentheses, so a range is scanned at its own depth only (groups are jumped
// over) and layers of redundant parentheses are dropped without recursion.
// Recursion follows the tree depth, which is bounded by EXPR_MAX_DEPTH.
#include <charconv>
#include <climits>
#include <cstring>
#include <new>

#include "expr/expr_internal.h"

namespace {

bool is_name_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool allowed_char(char c) {
    return is_name_start(c) || is_digit(c) || (c != 0 && strchr(".+-*/(),;=&", c) != nullptr);
}

// Removes control characters 7..13 and spaces, then nested <comments>, into
// `out` (at least strlen(text)+1 bytes), then checks the alphabet. `origin`
// (as long as `out`) receives the text offset of every character kept, and
// of the text's end after them. On failure *error_at is the text offset of
// the culprit.
int prepare_text(const char* text, char* out, int* origin, int* length, int* error_at) {
    int n = 0, comment_depth = 0, comment_open = 0;
    const char* p = text;
    for (; *p; ++p) {
        char c = *p;
        if ((c >= 7 && c <= 13) || c == ' ') continue;
        if (c == '<') {
            if (comment_depth++ == 0) comment_open = static_cast<int>(p - text);
        } else if (c == '>') {
            if (comment_depth == 0) {
                *error_at = static_cast<int>(p - text);
                return EXPR_COMMENT;
            }
            comment_depth--;
        } else if (comment_depth == 0) {
            origin[n] = static_cast<int>(p - text);
            out[n++] = c;
        }
    }
    out[n] = 0;
    origin[n] = static_cast<int>(p - text);
    if (comment_depth) {
        *error_at = comment_open;
        return EXPR_COMMENT;
    }
    for (int i = 0; i < n; ++i) {
        if (!allowed_char(out[i])) {
            *error_at = origin[i];
            return EXPR_BAD_CHAR;
        }
    }
    *length = n;
    return EXPR_OK;
}

struct Parser {
    ExpressionObject* object;
    const char* s;     // prepared text
    const int* match;  // index of the partner of each parenthesis
    int depth;         // ranges being parsed, nested
    int error_at;      // prepared-text index of the first failure found, -1 before
};

// Notes where a failure was found (the innermost place wins: callers only
// pass the code on) and returns its code.
int fail_at(Parser& p, int at, int code) {
    if (p.error_at < 0) p.error_at = at;
    return code;
}

// Copies s[first, end) into a terminated buffer of EXPR_NAME_MAX + 1 bytes.
void copy_token(const Parser& p, int first, int end, char (&buf)[EXPR_NAME_MAX + 1]) {
    memcpy(buf, p.s + first, end - first);
    buf[end - first] = 0;
}

bool is_name(const Parser& p, int first, int end) {
    return end > first && expr_valid_name(p.s + first, end - first);
}

// A variable's live value; the object needs a variable list for it.
int variable_slot(Parser& p, int first, int end, double** slot) {
    if (!p.object->variables) return fail_at(p, first, EXPR_NO_VARIABLES);
    if (end - first > EXPR_NAME_MAX) return fail_at(p, first, EXPR_NO_MEMORY);  // cannot be stored
    char name[EXPR_NAME_MAX + 1];
    copy_token(p, first, end, name);
    const int code = expr_variable_slot(p.object->variables, name, slot);
    return code ? fail_at(p, first, code) : EXPR_OK;
}

bool alloc_args(ExpressionNode* node, int count) {
    node->count = count;
    if (count == 0) return true;
    node->args = new (std::nothrow) ExpressionNode[count];
    return node->args != nullptr;
}

// The tree walk's shortcut for a routine: operators and statements only.
uint8_t tree_op(ExprRoutine routine, int count, int ref_count) {
    uint8_t op = expr_routine_inline(routine, count, ref_count).op;
    return op <= EXPR_OP_NEGATE ? op : uint8_t(EXPR_OP_NONE);
}

void make_call(ExpressionNode* node, ExprRoutine routine) {
    node->kind = EXPR_NODE_CALL;
    node->routine = routine;
}

// Digits with at most one '.', at least one digit.
bool is_number(const Parser& p, int first, int end) {
    int digits = 0, dots = 0;
    for (int i = first; i < end; ++i) {
        if (is_digit(p.s[i])) {
            digits++;
        } else if (p.s[i] == '.' && dots == 0) {
            dots++;
        } else {
            return false;
        }
    }
    return digits > 0;
}

double number_value(const Parser& p, int first, int end) {
    // from_chars wants a digit on both sides of the point: "5." and ".5" get a 0.
    char buf[EXPR_NAME_MAX + 3];
    int n = 0;
    if (p.s[first] == '.') buf[n++] = '0';
    memcpy(buf + n, p.s + first, end - first);
    n += end - first;
    if (buf[n - 1] == '.') buf[n++] = '0';
    double value = 0.0;
    std::from_chars(buf, buf + n, value);
    return value;
}

// A number, a constant or a variable.
int parse_primary(Parser& p, int first, int end, ExpressionNode* node) {
    for (int i = first; i < end; ++i) {
        if (p.s[i] == '&' || p.s[i] == ',') return fail_at(p, i, EXPR_SYNTAX);
    }
    if (end - first > EXPR_NAME_MAX) return fail_at(p, first, EXPR_BAD_TOKEN);
    if (is_number(p, first, end)) {
        node->kind = EXPR_NODE_VALUE;
        node->value = number_value(p, first, end);
        return EXPR_OK;
    }
    if (!is_name(p, first, end)) return fail_at(p, first, EXPR_BAD_TOKEN);
    if (p.object->constants) {
        char name[EXPR_NAME_MAX + 1];
        copy_token(p, first, end, name);
        double value;
        if (valuelist_get(p.object->constants, name, &value) == EXPR_OK) {
            node->kind = EXPR_NODE_VALUE;
            node->value = value;
            return EXPR_OK;
        }
    }
    double* slot = nullptr;
    int code = variable_slot(p, first, end, &slot);
    if (code) return code;
    node->kind = EXPR_NODE_VARIABLE;
    node->variable = slot;
    return EXPR_OK;
}

int parse_range(Parser& p, int first, int end, ExpressionNode* node);

// name(arguments): `open` and `end - 1` are the call's parentheses.
int parse_call(Parser& p, int first, int open, int end, ExpressionNode* node) {
    if (open - first > EXPR_NAME_MAX) return fail_at(p, first, EXPR_BAD_TOKEN);
    char name[EXPR_NAME_MAX + 1];
    copy_token(p, first, open, name);
    ExprRoutine routine = nullptr;
    int min_args = 0, max_args = 0, min_refs = 0, max_refs = 0;
    if (!p.object->functions ||
        funclist_find(p.object->functions, name, &routine, &min_args, &max_args, &min_refs,
                      &max_refs) != EXPR_OK)
        return fail_at(p, first, EXPR_NO_FUNCTION);

    // First pass: split at the commas of this level and count both kinds.
    const int close = end - 1;
    int values = 0;
    long refs = 0;
    if (open + 1 < close) {
        int start = open + 1;
        for (int i = start; i <= close; ++i) {
            if (i < close && p.s[i] == '(') i = p.match[i];
            if (i < close && p.s[i] != ',') continue;
            if (i == start) return fail_at(p, i, EXPR_SYNTAX);  // empty argument
            if (i - start > EXPR_NAME_MAX) return fail_at(p, start, EXPR_BAD_TOKEN);
            if (p.s[start] == '&') {
                refs++;
            } else {
                values++;
            }
            start = i + 1;
        }
    }
    if (values < min_args || (max_args >= 0 && values > max_args) || refs < min_refs ||
        (max_refs >= 0 && refs > max_refs))
        return fail_at(p, first, EXPR_ARG_COUNT);
    if (refs > UINT16_MAX) return fail_at(p, first, EXPR_NO_MEMORY);

    make_call(node, routine);
    if (!alloc_args(node, values)) return EXPR_NO_MEMORY;
    if (refs) {
        node->refs = new (std::nothrow) double*[refs]();
        if (!node->refs) return EXPR_NO_MEMORY;
        node->ref_count = static_cast<uint16_t>(refs);
    }
    // Second pass: parse the values and resolve the references, in order.
    if (values + refs) {
        int start = open + 1, value = 0, ref = 0;
        for (int i = start; i <= close; ++i) {
            if (i < close && p.s[i] == '(') i = p.match[i];
            if (i < close && p.s[i] != ',') continue;
            int code;
            if (p.s[start] == '&') {
                code = variable_slot(p, start + 1, i, &node->refs[ref++]);
            } else {
                code = parse_range(p, start, i, &node->args[value++]);
            }
            if (code) return code;
            start = i + 1;
        }
    }
    node->op = tree_op(routine, values, static_cast<int>(refs));
    return EXPR_OK;
}

int parse_binary(Parser& p, int first, int split, int end, ExprRoutine routine,
                 ExpressionNode* node) {
    if (split + 1 >= end) return fail_at(p, split, EXPR_SYNTAX);  // no right operand
    make_call(node, routine);
    if (!alloc_args(node, 2)) return EXPR_NO_MEMORY;
    node->op = tree_op(routine, 2, 0);
    int code = parse_range(p, first, split, &node->args[0]);
    return code ? code : parse_range(p, split + 1, end, &node->args[1]);
}

// Parses s[first, end) into `node`.
int parse_range(Parser& p, int first, int end, ExpressionNode* node) {
    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& d) : depth(++d) {}
        ~DepthGuard() { --depth; }
    } guard(p.depth);
    if (p.depth > EXPR_MAX_DEPTH) return fail_at(p, first, EXPR_LIMIT);

    for (;;) {
        if (first >= end) return fail_at(p, first, EXPR_SYNTAX);
        int open = -1, assign = -1, additive = -1, multiplicative = -1, sign = -1;
        for (int i = first; i < end; ++i) {
            char c = p.s[i];
            switch (c) {
            case '(':
                if (open < 0) open = i;
                i = p.match[i];
                break;
            case ')':
                return fail_at(p, i, EXPR_PARENTHESES);  // cannot happen: groups are jumped over
            case '=':
                if (assign < 0) assign = i;
                break;
            case '*':
            case '/':
                multiplicative = i;
                break;
            case '+':
            case '-':
                if (i == first || strchr("=*/+-", p.s[i - 1])) {
                    if (sign < 0) sign = i;
                } else {
                    additive = i;
                }
                break;
            default:
                break;
            }
        }

        if (assign >= 0) {
            if (!is_name(p, first, assign)) return fail_at(p, first, EXPR_BAD_TOKEN);
            node->kind = EXPR_NODE_ASSIGNMENT;
            int code = variable_slot(p, first, assign, &node->variable);
            if (code) return code;
            if (!alloc_args(node, 1)) return EXPR_NO_MEMORY;
            return parse_range(p, assign + 1, end, &node->args[0]);
        }
        if (additive >= 0) {
            return parse_binary(p, first, additive, end,
                                p.s[additive] == '+' ? expr_op_add : expr_op_subtract, node);
        }
        if (multiplicative >= 0) {
            if (multiplicative == first) return fail_at(p, first, EXPR_SYNTAX);  // no left operand
            return parse_binary(p, first, multiplicative, end,
                                p.s[multiplicative] == '*' ? expr_op_multiply : expr_op_divide,
                                node);
        }
        if (sign >= 0) {
            if (sign != first) return fail_at(p, sign, EXPR_INTERNAL);
            if (p.s[first] == '+') {
                first++;
                continue;
            }
            make_call(node, expr_op_negate);
            if (!alloc_args(node, 1)) return EXPR_NO_MEMORY;
            node->op = tree_op(expr_op_negate, 1, 0);
            return parse_range(p, first + 1, end, &node->args[0]);
        }
        if (open < 0) return parse_primary(p, first, end, node);
        if (p.match[open] != end - 1) return fail_at(p, p.match[open] + 1, EXPR_SYNTAX);  // text after ')'
        if (open == first) {
            if (first + 1 == end - 1) return fail_at(p, open, EXPR_SYNTAX);  // ()
            first++;
            end--;
            continue;
        }
        if (!is_name_start(p.s[first])) return fail_at(p, first, EXPR_SYNTAX);
        for (int i = first; i < open; ++i) {
            if (!is_name_start(p.s[i]) && !is_digit(p.s[i])) return fail_at(p, i, EXPR_SYNTAX);
        }
        return parse_call(p, first, open, end, node);
    }
}

// Splits the prepared text into statements; `ends` receives the index of each
// ';'. Returns the code and the statement count; on failure *error_at is the
// index of the culprit.
int split_statements(const char* s, int length, int* ends, int* count, int* error_at) {
    int depth = 0, n = 0, last_open = 0;
    for (int i = 0; i < length; ++i) {
        char c = s[i];
        if (c == '(') {
            if (depth++ == 0) last_open = i;
        } else if (c == ')') {
            if (--depth < 0) {
                *error_at = i;
                return EXPR_PARENTHESES;
            }
        } else if (c == ';') {
            if (depth > 0 || i == 0 || s[i - 1] == ';') {
                // Inside parentheses the '(' left open is the culprit.
                *error_at = depth > 0 ? last_open : i;
                return EXPR_SYNTAX;
            }
            ends[n++] = i;
        }
    }
    if (depth) {
        *error_at = last_open;
        return EXPR_PARENTHESES;
    }
    if (s[length - 1] != ';') {
        *error_at = length;
        return EXPR_NO_SEMICOLON;
    }
    *count = n;
    return EXPR_OK;
}

// Partner index of every parenthesis of a balanced text; `stack` is scratch.
void match_parentheses(const char* s, int length, int* match, int* stack) {
    int top = 0;
    for (int i = 0; i < length; ++i) {
        if (s[i] == '(') {
            stack[top++] = i;
        } else if (s[i] == ')') {
            int o = stack[--top];
            match[o] = i;
            match[i] = o;
        }
    }
}

int parse_text(ExpressionObject* object, const char* text, size_t text_length) {
    if (text_length > INT_MAX / 5) return EXPR_NO_MEMORY;
    int n = static_cast<int>(text_length) + 1;
    // Prepared text, then four int tables: statement ends, parenthesis
    // partners, the matching stack and each prepared character's offset in
    // the text.
    char* s = new (std::nothrow) char[n];
    int* tables = new (std::nothrow) int[4 * n];
    int* ends = tables;
    int* match = tables + n;
    int* stack = tables + 2 * n;
    int* origin = tables + 3 * n;
    ExpressionNode* root = nullptr;
    int code = (s && tables) ? EXPR_OK : EXPR_NO_MEMORY;
    int length = 0, statements = 0;
    int text_error = -1, prepared_error = -1;  // where a failure was found
    if (!code) code = prepare_text(text, s, origin, &length, &text_error);
    if (!code && length == 0) code = EXPR_EMPTY;  // nothing but spaces and comments
    if (!code) code = split_statements(s, length, ends, &statements, &prepared_error);
    if (!code) {
        root = new (std::nothrow) ExpressionNode();
        if (!root || !alloc_args(root, statements)) code = EXPR_NO_MEMORY;
    }
    if (!code) {
        make_call(root, expr_op_sequence);
        root->op = tree_op(expr_op_sequence, statements, 0);
        match_parentheses(s, length, match, stack);
        Parser p{object, s, match, 0, -1};
        int start = 0;
        for (int k = 0; k < statements && !code; ++k) {
            code = parse_range(p, start, ends[k], &root->args[k]);
            start = ends[k] + 1;
        }
        prepared_error = p.error_at;
    }
    if (code) object->error_offset = prepared_error >= 0 ? origin[prepared_error] : text_error;
    delete[] s;
    delete[] tables;
    if (code) {
        if (root) {
            expr_node_release(root);
            delete root;
        }
        return code;
    }
    object->root = root;
    expr_compile(object);
    return EXPR_OK;
}

}  // namespace

void expr_node_release(ExpressionNode* node) {
    if (node->kind == EXPR_NODE_CALL || node->kind == EXPR_NODE_ASSIGNMENT) {
        for (int i = 0; i < node->count; ++i) expr_node_release(&node->args[i]);
    }
    delete[] node->args;
    delete[] node->refs;
    node->args = nullptr;
    node->refs = nullptr;
    node->count = 0;
    node->ref_count = 0;
}

int expr_create(ExpressionObject** object, FunctionList* functions, VariableList* variables,
                ConstantList* constants) {
    if (!object) return EXPR_MISSING;
    ExpressionObject* o = new (std::nothrow) ExpressionObject();
    *object = o;
    if (!o) return EXPR_NO_MEMORY;
    o->functions = functions;
    o->variables = variables;
    o->constants = constants;
    return EXPR_OK;
}

int expr_parse(ExpressionObject* object, const char* text) {
    if (!object) return EXPR_MISSING;
    if (object->failed) return EXPR_PARSE_FAILED;
    if (object->parsed) return EXPR_ALREADY_PARSED;
    if (!text) return EXPR_MISSING;
    if (!*text) return EXPR_EMPTY;
    int code = parse_text(object, text, strlen(text));
    if (code) {
        object->failed = true;
    } else {
        object->parsed = true;
    }
    return code;
}

int expr_free(ExpressionObject* object) {
    if (!object) return EXPR_OK;
    if (object->root) {
        expr_node_release(object->root);
        delete object->root;
    }
    expr_compiled_free(object->compiled);
    delete object;
    return EXPR_OK;
}
