// The formula language: lists of names, the parser, the evaluator, the
// built-in functions and constants, and the holder the engine keeps per formula.
//
// The library stands alone (no SDL, GL, files or engine state). Every
// operation returns an integer result code, EXPR_OK (0) on success; nothing
// throws. A formula is parsed once into a tree whose variable nodes hold the
// addresses of VariableList values, so evaluation does no name lookup and no
// allocation. Main thread only; the random generator is per thread.
#pragma once

#include <cstdint>
#include <string>

// ===========================================================================
// Result codes
// ===========================================================================

enum ExprCode {
    EXPR_OK = 0,
    EXPR_NO_MEMORY = 1,        // out of memory, or a name that cannot be stored
    EXPR_MISSING = 2,          // missing object, list, node, text or result slot
    EXPR_NOT_FOUND = 3,        // name not in the list, or empty name
    EXPR_COMMENT = 4,          // unbalanced comment brackets < >
    EXPR_BAD_CHAR = 5,         // character outside the formula alphabet
    EXPR_PARSE_FAILED = 8,     // the object's earlier parse failed
    EXPR_ALREADY_PARSED = 9,   // the object is already parsed
    EXPR_EMPTY = 10,           // empty text
    EXPR_PARENTHESES = 11,     // unbalanced parentheses
    EXPR_SYNTAX = 12,          // empty statement or operand, misplaced ';' '&' or text
    EXPR_NO_SEMICOLON = 13,    // the text does not end with ';'
    EXPR_BAD_TOKEN = 14,       // invalid number or name, or a token over 255 characters
    EXPR_NO_FUNCTION = 15,     // no function of that name
    EXPR_ARG_COUNT = 16,       // wrong number of value or reference arguments
    EXPR_NOT_PARSED = 17,      // evaluation of an object not parsed, or whose parse failed
    EXPR_LIMIT = 18,           // nesting deeper than EXPR_MAX_DEPTH, or a for() over EXPR_MAX_PASSES
    EXPR_MATH = 19,            // math error during evaluation
    EXPR_DIVISION_BY_ZERO = 20,
    EXPR_NO_VARIABLES = 21,    // the object has no VariableList
    EXPR_INTERNAL = 255,       // node of no known kind, or a sign out of place
};

constexpr int EXPR_NAME_MAX = 255;       // characters of a name, number or call argument
constexpr int EXPR_MAX_DEPTH = 1000;     // nested operations, calls and signs in one statement
constexpr long EXPR_MAX_PASSES = 1000000;  // passes of one for() call
constexpr long long EXPR_FRAME_PASSES = 10000000;  // for() passes of one section in one frame

// ===========================================================================
// Lists
// ===========================================================================

struct ExpressionObject;
struct ExpressionNode;

// An evaluation routine receives its value arguments unevaluated (args[0] to
// args[count-1]) and evaluates the ones it needs with expr_eval_node, in order;
// reference arguments arrive as addresses of VariableList values.
using ExprRoutine = int (*)(const ExpressionObject* object, const ExpressionNode* args, int count,
                            double* const* refs, int ref_count, double* result);

// One named entry. Entries never move while their list exists, so the address
// of `value` stays valid for the list's lifetime.
struct ExprListEntry {
    double value = 0.0;
    ExprRoutine routine = nullptr;
    int min_args = 0, max_args = 0;  // value arguments; max -1 = no limit
    int min_refs = 0, max_refs = 0;  // reference arguments; max -1 = no limit
    uint32_t hash = 0;
    char* name = nullptr;            // own copy
};

// Names are exact and case-sensitive. The three kinds share one layout; the
// distinct types only keep a function list from being passed as variables.
struct ExprList {
    ExprListEntry** slots = nullptr;  // open addressing; capacity is a power of two
    uint32_t capacity = 0;
    uint32_t count = 0;
};
struct FunctionList : ExprList {};
struct ValueList : ExprList {};
struct VariableList : ValueList {};
struct ConstantList : ValueList {};

// Creates an empty list: 0, 1 (no memory), 2 (no output).
int exprlist_create(FunctionList** list);
int exprlist_create(VariableList** list);
int exprlist_create(ConstantList** list);
// Releases a list and all its entries (null is fine): 0.
int exprlist_free(FunctionList* list);
int exprlist_free(VariableList* list);
int exprlist_free(ConstantList* list);

// True for a letter or '_' followed by letters, digits and '_', at most
// EXPR_NAME_MAX characters long: the names lists store and formulas use.
bool expr_valid_name(const char* name, size_t length);

// Adds or replaces a function: 0, 1 (invalid name, no memory), 2 (no list, name or routine).
int funclist_add(FunctionList* list, const char* name, ExprRoutine routine, int min_args,
                 int max_args, int min_refs, int max_refs);
// Looks a function up: 0, 2, 3 (absent or empty name). Outputs may be null.
int funclist_find(const FunctionList* list, const char* name, ExprRoutine* routine,
                  int* min_args, int* max_args, int* min_refs, int* max_refs);

// Adds or overwrites a named value: 0, 1, 2.
int valuelist_set(ValueList* list, const char* name, double value);
// Reads a named value: 0, 2, 3 (absent: *value is left unchanged).
int valuelist_get(const ValueList* list, const char* name, double* value);
// Address of a named value, valid for the list's lifetime: 0, 2, 3 (*address = null).
int valuelist_slot(ValueList* list, const char* name, double** address);

// ===========================================================================
// Expression objects
// ===========================================================================

enum ExprNodeKind : uint8_t {
    EXPR_NODE_VALUE = 1,
    EXPR_NODE_VARIABLE = 2,
    EXPR_NODE_CALL = 3,
    EXPR_NODE_ASSIGNMENT = 4,
};

struct ExprProgram;   // private: the compiled form of a subtree
struct ExprCompiled;  // private: all compiled forms of one object

// One node of a parsed tree, 40 bytes. A call's value arguments lie side by
// side in `args`; an assignment's one child is args[0] and its target is
// `variable`. A node owns its argument arrays. Statements and the arguments
// routines evaluate themselves also carry a compiled `program`, which the
// evaluator runs instead of walking the subtree (same order, same results).
struct ExpressionNode {
    uint8_t kind = 0;         // ExprNodeKind
    uint8_t op = 0;           // evaluator's shortcut for the internal routines (0 = none)
    uint16_t ref_count = 0;   // call: reference arguments
    int32_t count = 0;        // call: value arguments
    union {
        double value;         // value
        double* variable;     // variable, assignment: a VariableList value
        ExprRoutine routine;  // call
    };
    ExpressionNode* args = nullptr;
    double** refs = nullptr;  // call: reference arguments
    const ExprProgram* program = nullptr;
    ExpressionNode() : value(0.0) {}
};

// The lists are not owned and must outlive the object.
struct ExpressionObject {
    FunctionList* functions = nullptr;
    VariableList* variables = nullptr;
    ConstantList* constants = nullptr;
    ExpressionNode* root = nullptr;
    ExprCompiled* compiled = nullptr;  // owned; null leaves evaluation to the tree walk
    bool parsed = false;
    bool failed = false;
    // After a failed parse: the offset in the parsed text of the character
    // the error was found at (the text's length for an error at its end), or
    // -1 when the failure has no place (no memory, empty text).
    int error_offset = -1;
};

// A new, unparsed object over the three lists (any may be null): 0, 1, 2 (no output).
int expr_create(ExpressionObject** object, FunctionList* functions, VariableList* variables,
                ConstantList* constants);
// Compiles `text` into the object's tree (once per object). Returns a code of
// the table above; on failure the object stays failed.
int expr_parse(ExpressionObject* object, const char* text);
// Releases the tree and the object, not the lists (null is fine): 0.
int expr_free(ExpressionObject* object);

// Evaluates the whole formula: 0 or the first error, returned unchanged.
// With a loop budget charged (below) and spent, code 18 at once.
int expr_eval(const ExpressionObject* object, double* result);

// A loop budget shared by many evaluations (a section's formulas over one
// frame): every pass a for() starts counts, whichever formula and however
// deeply nested. A pass beyond `limit` fails with code 18, and so does every
// later evaluation charged to the spent budget.
struct ExprBudget {
    long long passes = 0;
    long long limit = EXPR_FRAME_PASSES;
    bool spent() const { return passes > limit; }
};
// Charges this thread's evaluations to `budget` until the next call; null
// (the default) charges none.
void expr_budget_charge(ExprBudget* budget);
ExprBudget* expr_budget_charged();
// Evaluates one node: what routines call on their arguments.
int expr_eval_node(const ExpressionObject* object, const ExpressionNode* node, double* result);

// The internal routines the parser builds operators and statements from.
int expr_op_sequence(const ExpressionObject*, const ExpressionNode*, int, double* const*, int, double*);
int expr_op_add(const ExpressionObject*, const ExpressionNode*, int, double* const*, int, double*);
int expr_op_subtract(const ExpressionObject*, const ExpressionNode*, int, double* const*, int, double*);
int expr_op_multiply(const ExpressionObject*, const ExpressionNode*, int, double* const*, int, double*);
int expr_op_divide(const ExpressionObject*, const ExpressionNode*, int, double* const*, int, double*);
int expr_op_negate(const ExpressionObject*, const ExpressionNode*, int, double* const*, int, double*);

// ===========================================================================
// Built-ins
// ===========================================================================

constexpr int EXPR_BUILTIN_COUNT = 50;
constexpr int EXPR_CONSTANT_COUNT = 14;

// Registers the 50 built-in functions: 0, or the first failing code; 2 without list.
int funclist_add_builtins(FunctionList* list);
// Registers the 14 default constants (M_PI ...): 0, or the first failing code; 2 without list.
int constlist_add_defaults(ConstantList* list);

// The pseudo-random generator shared by rand(), random(), srand(), randomize()
// and particle emission: state = state * 214013 + 2531011, initially 1; a draw
// is bits 16..30 of the new state (0..32767). One state per thread.
int expr_rand_next();
void expr_rand_seed(uint32_t state);

// ===========================================================================
// Holder: one formula of a section with its own three lists
// ===========================================================================

// The meaning of a result code in words, such as "unbalanced parentheses".
const char* expr_code_text(int code);

// Names of the engine variables, in the order they are stored.
constexpr int EXPR_ENGINE_VAR_COUNT = 8;
extern const char* const expr_engine_var_names[EXPR_ENGINE_VAR_COUNT];

struct ExpressionHolder {
    std::string text;                     // the formula; compiling removes its spaces
    FunctionList* functions = nullptr;    // own list, the built-ins
    VariableList* variables = nullptr;    // own list: engine variables, inputs, results
    ConstantList* constants = nullptr;    // own list, the default constants
    ExpressionObject* expression = nullptr;  // null until compiled, and after a failed parse
    double result = 0.0;                  // value of the last evaluation
    int code = EXPR_OK;                   // code of the last compile step or evaluation
    int error_offset = -1;                // where in `text` the last parse failed, -1: nowhere
    double* engine_slots[EXPR_ENGINE_VAR_COUNT] = {};  // resolved on first use
    bool engine_bound = false;            // every engine slot resolved

    ExpressionHolder() = default;
    ~ExpressionHolder();
    ExpressionHolder(const ExpressionHolder&) = delete;
    ExpressionHolder& operator=(const ExpressionHolder&) = delete;
};

// Compiles holder.text: removes its spaces, creates and fills the three lists
// and parses. Each failed step is reported through `report` (one finished
// message, may be null); a failed parse releases the object but keeps the
// lists. Returns and stores the last step's code. The engine calls expression_compile (glue), which
// reports through log_error.
int expr_holder_compile(ExpressionHolder* holder, void (*report)(const char* message));
// Evaluates once: stores and returns the code, stores the value in `result`.
// A holder without a parsed object (not compiled, or its parse failed) answers
// EXPR_NOT_PARSED and keeps its result.
int expr_holder_eval(ExpressionHolder* holder);
// Stores the engine variables in `expr_engine_var_names` order through their
// slots (created on first use, as valuelist_set would). No-op without variables.
// Once every slot is known the stores are all there is, inline: a formula
// evaluated once a frame spends as long here as in its arithmetic.
void expr_holder_bind_engine(ExpressionHolder* holder, const double (&values)[EXPR_ENGINE_VAR_COUNT]);
inline void expr_holder_set_engine(ExpressionHolder* holder, const double (&values)[EXPR_ENGINE_VAR_COUNT]) {
    static_assert(EXPR_ENGINE_VAR_COUNT == 8, "one store per engine variable below");
    if (holder && holder->engine_bound) {
        double* const* s = holder->engine_slots;
        *s[0] = values[0], *s[1] = values[1], *s[2] = values[2], *s[3] = values[3];
        *s[4] = values[4], *s[5] = values[5], *s[6] = values[6], *s[7] = values[7];
    } else {
        expr_holder_bind_engine(holder, values);
    }
}
// The address of a variable of the holder's list (resolve once, then read and
// write through it), created with `initial` when the formula does not name
// it; null without a list.
double* expr_holder_variable(ExpressionHolder& holder, const char* name, double initial);

// ===========================================================================
// Engine glue (vantor_expr_glue)
// ===========================================================================

// expr_holder_compile with the messages going to log_error.
int expression_compile(ExpressionHolder* holder);
// Stores t, tend, beat, fps, vpWidth, vpHeight, rttWidth and rttHeight.
void expression_set_engine_vars(ExpressionHolder* holder);
// Evaluates for current_section (expr_holder_eval), charging the for() passes
// to the section's budget of this frame: EXPR_FRAME_PASSES over all its
// evaluations, after which the rest of the frame's evaluations answer code 18
// at once. A failure is reported through section_error as
// "<what>Expression evaluation Error (%d): %s" with the code and the text,
// once per activation of the section, not once per evaluation.
int expression_eval(ExpressionHolder* holder, const char* what);
// For callers that report a failed evaluation in their own words: true for
// the first failure (code not EXPR_OK) of current_section's activation, as
// expression_eval reports.
bool expression_error_first(int code);

struct Section;
// Charges this thread's evaluations to current_section's loop budget of this
// frame while it lives (what expression_eval does around one evaluation), for
// callers that evaluate a formula many times a frame with expr_holder_eval
// and report errors themselves.
class SectionFormulaBudget {
public:
    SectionFormulaBudget();
    ~SectionFormulaBudget();
    SectionFormulaBudget(const SectionFormulaBudget&) = delete;
    SectionFormulaBudget& operator=(const SectionFormulaBudget&) = delete;

private:
    Section* section_;
    ExprBudget budget_;
    ExprBudget* outer_;
};
