// Compiled programs: after parsing, each statement and each argument that a
// routine evaluates itself is flattened into a list of instructions whose
// operands point straight at constants, variables and registers. Running one
// is a loop over the list with no recursion and no leaf nodes, which is where
// a tree walk spends most of its time.
//
// The program keeps the tree's order exactly: operands left to right, a
// failing instruction stops with its code. The operators, pure math, min, max,
// clip and clamp are instructions; if, select and for become jumps, so only
// the chosen branches run; any other routine is one CALL instruction that
// gets its unevaluated argument nodes (which carry programs of their own). A
// variable operand is read when its instruction runs, so when a later operand
// may write variables (an assignment or a routine call), the earlier one is
// copied into a register first. Fusing and retargeting never reach back past
// a jump target.
#include <cmath>
#include <new>

#include "expr/expr_internal.h"

struct ExprCompiled {
    ExprInstr* code = nullptr;
    ExprProgram* programs = nullptr;
    double* registers = nullptr;
};

namespace {

bool is_leaf(const ExpressionNode* n) {
    return n->kind == EXPR_NODE_VALUE || n->kind == EXPR_NODE_VARIABLE;
}

// A bound for the instructions and registers of a subtree: a few per node,
// more for the built-ins compiled with jumps.
long node_bound(const ExpressionNode* n) {
    if (is_leaf(n)) return 2;
    long c = 4;
    if (n->kind == EXPR_NODE_CALL) {
        uint8_t op = expr_routine_inline(n->routine, n->count, n->ref_count).op;
        if (op >= EXPR_OP_IF && op <= EXPR_OP_CLAMP) c += 16;
    }
    for (int i = 0; i < n->count; ++i) c += node_bound(&n->args[i]);
    return c;
}

const double zero = 0.0;
const double not_a_number = NAN;

// Whether running the subtree may write a variable. Looks at no more than
// `budget` nodes and says yes beyond, so compiling stays linear in the text.
bool may_write(const ExpressionNode* n, int& budget) {
    if (--budget < 0 || n->kind == EXPR_NODE_ASSIGNMENT) return true;
    if (n->kind != EXPR_NODE_CALL) return false;
    uint8_t op = expr_routine_inline(n->routine, n->count, n->ref_count).op;
    if (op == EXPR_OP_NONE || op == EXPR_OP_SEQUENCE) return true;
    for (int i = 0; i < n->count; ++i) {
        if (may_write(&n->args[i], budget)) return true;
    }
    return false;
}
bool may_write(const ExpressionNode* n) {
    int budget = 64;
    return may_write(n, budget);
}

// Whether running the subtree may write the value at `target`: an assignment
// to it, or any routine (which may write what it likes). Same budget.
bool may_write_to(const ExpressionNode* n, const double* target, int& budget) {
    if (--budget < 0) return true;
    if (n->kind == EXPR_NODE_ASSIGNMENT && n->variable == target) return true;
    if (n->kind == EXPR_NODE_CALL) {
        uint8_t op = expr_routine_inline(n->routine, n->count, n->ref_count).op;
        if (op == EXPR_OP_NONE || op == EXPR_OP_SEQUENCE) return true;
    }
    for (int i = 0; i < n->count; ++i) {
        if (may_write_to(&n->args[i], target, budget)) return true;
    }
    return false;
}

// Instructions that write nothing but dst, and only on success: their
// destination can be moved to where the value goes.
bool retargetable(uint8_t op) {
    return (op < EXPR_OP_JUMP && op != EXPR_OP_CALL) ||
           (op >= EXPR_OP_FUSED_LEFT && op < EXPR_OP_FUSED_END);
}

struct Compiler {
    ExprCompiled* out;
    long n_code = 0, n_registers = 0, n_programs = 0;
    long barrier = 0;  // first instruction fusing and retargeting may touch (after a jump target)
    ExpressionNode** pending;  // roots still to compile
    long n_pending = 0;

    ExprInstr& emit(uint8_t op, double* dst) {
        ExprInstr& i = out->code[n_code++];
        i.op = op;
        i.dst = dst;
        i.a = i.b = i.c = nullptr;
        i.node = nullptr;
        return i;
    }
    double* new_register() { return &out->registers[n_registers++]; }
    bool in_registers(const double* p) const {
        return p >= out->registers && p < out->registers + n_registers;
    }
    bool is_variable(const double* p, const ExpressionNode* leaf) const {
        return !in_registers(p) && !(leaf->kind == EXPR_NODE_VALUE && p == &leaf->value);
    }

    // Where the node's value will be once its instructions have run.
    const double* node(ExpressionNode* n) {
        switch (n->kind) {
        case EXPR_NODE_VALUE: return &n->value;
        case EXPR_NODE_VARIABLE: return n->variable;
        case EXPR_NODE_ASSIGNMENT: return assignment(n);
        default: return call(n);
        }
    }

    const double* assignment(ExpressionNode* n) {
        // An arithmetic instruction writes only on success, so it can write the
        // variable itself; a routine may write partial values, so it cannot.
        // The branches of if and select end by placing their value, so they
        // can place it in the variable as well.
        ExpressionNode* value = &n->args[0];
        if (value->kind == EXPR_NODE_CALL) {
            uint8_t op = expr_routine_inline(value->routine, value->count, value->ref_count).op;
            if (op == EXPR_OP_IF) return compile_if(value, n->variable);
            if (op == EXPR_OP_SELECT) return compile_select(value, n->variable);
        }
        place(node(value), n->variable);
        return n->variable;
    }

    // A variable operand read later than the tree would read it is saved first.
    const double* operand(ExpressionNode* n, const ExpressionNode* later,
                          const ExpressionNode* after = nullptr) {
        const double* p = node(n);
        if (!in_registers(p) && is_variable(p, n) &&
            (may_write(later) || (after && may_write(after)))) {
            double* saved = new_register();
            emit(EXPR_OP_COPY, saved).a = p;
            return saved;
        }
        return p;
    }

    // The next instruction is a jump target: nothing before it may be changed.
    const ExprInstr* label() {
        barrier = n_code;
        return out->code + n_code;
    }
    ExprInstr& jump(uint8_t op, const double* a) {
        ExprInstr& i = emit(op, nullptr);
        i.a = a;
        return i;
    }
    // Puts a value computed just now into `dst`, retargeting its producer when
    // that is an arithmetic instruction of this stretch (see assignment()).
    void place(const double* value, double* dst) {
        if (value == dst) return;
        ExprInstr* last = n_code > barrier ? &out->code[n_code - 1] : nullptr;
        if (last && in_registers(value) && last->dst == value && retargetable(last->op)) {
            last->dst = dst;
        } else {
            emit(EXPR_OP_COPY, dst).a = value;
        }
    }

    // Jump when the condition is 0 (`unless`), or the counted jump back of a
    // loop when it is not. A comparison computed just before only for this
    // test becomes the jump itself.
    ExprInstr& test_jump(const double* c, bool unless) {
        ExprInstr* last = n_code > barrier ? &out->code[n_code - 1] : nullptr;
        if (last && last->op == EXPR_OP_FN2 && last->dst == c && in_registers(c)) {
            int kind = last->fn2 == expr_fn_equal   ? 0
                     : last->fn2 == expr_fn_above ? 1
                     : last->fn2 == expr_fn_below ? 2
                                                  : -1;
            if (kind >= 0) {
                last->op = uint8_t((unless ? EXPR_OP_JUMP_UNLESS_EQUAL : EXPR_OP_LOOP_IF_EQUAL) + kind);
                last->dst = nullptr;
                return *last;
            }
        }
        return jump(unless ? EXPR_OP_JUMP_ZERO : EXPR_OP_LOOP_NONZERO, c);
    }

    // if(c, a, b): c, jump to b when 0, a, jump to the end. Both branches
    // leave their value in `r` (a register unless the caller gives one).
    const double* compile_if(ExpressionNode* n, double* r = nullptr) {
        if (!r) r = new_register();
        ExprInstr& to_else = test_jump(node(&n->args[0]), true);
        place(node(&n->args[1]), r);
        ExprInstr& to_end = jump(EXPR_OP_JUMP, nullptr);
        to_else.jump = label();
        place(node(&n->args[2]), r);
        to_end.jump = label();
        return r;
    }

    // select(c, n, z[, p]): one three-way jump on the sign; a NaN goes on to
    // the NaN value.
    const double* compile_select(ExpressionNode* n, double* r = nullptr) {
        if (!r) r = new_register();
        ExprInstr& test = jump(EXPR_OP_JUMP_SIGN, node(&n->args[0]));
        emit(EXPR_OP_COPY, r).a = &not_a_number;
        ExprInstr* ends[3] = {&jump(EXPR_OP_JUMP, nullptr)};
        const int branch[3] = {1, 2, n->count == 4 ? 3 : 2};
        const ExprInstr* targets[3];
        for (int k = 0; k < 3; ++k) {
            targets[k] = label();
            place(node(&n->args[branch[k]]), r);
            if (k < 2) ends[k + 1] = &jump(EXPR_OP_JUMP, nullptr);
        }
        test.jump = targets[0];
        test.on_zero = targets[1];
        test.on_positive = targets[2];
        const ExprInstr* end = label();
        for (ExprInstr* e : ends) e->jump = end;
        return r;
    }

    // for(init, cond, step, body...): init, then a jump to the condition at
    // the bottom, whose counted jump goes back to the body while it holds.
    // The value is the last body's of the last pass: copied on every pass when
    // the step or the condition may change what it points at, else taken once
    // at the end.
    const double* compile_for(ExpressionNode* n) {
        double* r = new_register();
        double* passes = new_register();
        node(&n->args[0]);
        emit(EXPR_OP_COPY, passes).a = &zero;
        ExprInstr& to_cond = jump(EXPR_OP_JUMP, nullptr);
        const ExprInstr* top = label();
        const double* value = nullptr;
        for (int k = 3; k < n->count; ++k) value = node(&n->args[k]);
        int budget = 64;
        const bool kept = in_registers(value) || (!may_write_to(&n->args[2], value, budget) &&
                                                  !may_write_to(&n->args[1], value, budget));
        if (!kept) place(value, r);
        node(&n->args[2]);
        to_cond.jump = label();
        ExprInstr& back = test_jump(node(&n->args[1]), false);
        back.jump = top;
        back.dst = passes;
        ExprInstr& pick = emit(EXPR_OP_PASSED, r);
        pick.a = kept ? value : r;
        pick.b = passes;
        return r;
    }

    // min and max: the first argument, then one step per later argument, each
    // right after that argument is evaluated.
    // Two arguments are one instruction, like an operator.
    const double* compile_extreme(ExpressionNode* n, uint8_t step, uint8_t pair) {
        if (n->count == 2) {
            const double* a = operand(&n->args[0], &n->args[1]);
            const double* b = node(&n->args[1]);
            ExprInstr& i = emit(pair, new_register());
            i.a = a;
            i.b = b;
            return i.dst;
        }
        double* r = new_register();
        place(node(&n->args[0]), r);
        for (int k = 1; k < n->count; ++k) {
            const double* v = node(&n->args[k]);
            emit(step, r).b = v;
        }
        return r;
    }

    // clip and clamp: all three arguments first, in order.
    const double* compile_three(ExpressionNode* n, uint8_t op) {
        const double* a = operand(&n->args[0], &n->args[1], &n->args[2]);
        const double* b = operand(&n->args[1], &n->args[2]);
        const double* c = node(&n->args[2]);
        ExprInstr& i = emit(op, new_register());
        i.a = a;
        i.b = b;
        i.c = c;
        return i.dst;
    }

    // Folds an operator into the instruction just emitted when that one made
    // one of its operands: fewer instructions, the same arithmetic.
    const double* fuse(uint8_t outer, const double* a, const double* b) {
        if (n_code == barrier || outer < EXPR_OP_ADD || outer > EXPR_OP_DIVIDE) return nullptr;
        ExprInstr& last = out->code[n_code - 1];
        // Only a register's producer: one retargeted to a variable must stay.
        if (last.op < EXPR_OP_ADD || last.op > EXPR_OP_DIVIDE || !in_registers(last.dst))
            return nullptr;
        int inner = last.op - EXPR_OP_ADD, op2 = outer - EXPR_OP_ADD;
        if (last.dst == a && b != a) {
            last.op = uint8_t(EXPR_OP_FUSED_LEFT + inner * 4 + op2);
            last.c = b;
        } else if (last.dst == b && a != b) {
            last.op = uint8_t(EXPR_OP_FUSED_RIGHT + inner * 4 + op2);
            last.c = a;
        } else {
            return nullptr;
        }
        last.dst = new_register();
        products();
        oscillator();
        return last.dst;
    }

    // x*k + y*m: the first product, just before, joins the fused instruction
    // c + (a * b) or c - (a * b) that uses it as c. Neither can fail, and
    // nothing runs between them, so the factors read the same.
    void products() {
        if (n_code - 2 < barrier) return;
        ExprInstr& first = out->code[n_code - 2];
        ExprInstr& last = out->code[n_code - 1];
        const int add = EXPR_OP_FUSED_RIGHT + 2 * 4 + 0, subtract = add + 1;
        if (first.op != EXPR_OP_MULTIPLY || (last.op != add && last.op != subtract) ||
            !in_registers(first.dst) || last.c != first.dst || last.a == first.dst ||
            last.b == first.dst)
            return;
        first.op = last.op == add ? EXPR_OP_PRODUCTS_ADD : EXPR_OP_PRODUCTS_SUBTRACT;
        first.c = last.a;
        first.d = last.b;
        first.dst = last.dst;
        --n_code;
    }

    // k + m * sin(x * y) (or cos, the terms either way round): the sine of
    // a product just before joins the fused c + (a * b) or (a * b) + c that
    // scales and shifts it, into one instruction. Nothing runs between them
    // and neither can fail, so every operand reads the same; the sum and the
    // product are the same in either order.
    void oscillator() {
        if (n_code - 2 < barrier) return;
        ExprInstr& first = out->code[n_code - 2];
        ExprInstr& last = out->code[n_code - 1];
        const int right = EXPR_OP_FUSED_RIGHT + 2 * 4 + 0, left = EXPR_OP_FUSED_LEFT + 2 * 4 + 0;
        if ((first.op != EXPR_OP_SIN_PRODUCT && first.op != EXPR_OP_COS_PRODUCT) || (last.op != right && last.op != left) ||
            !in_registers(first.dst) || last.c == first.dst || (last.a == first.dst) == (last.b == first.dst))
            return;
        first.op = first.op == EXPR_OP_SIN_PRODUCT ? EXPR_OP_SIN_AFFINE : EXPR_OP_COS_AFFINE;
        first.d = last.a == first.dst ? last.b : last.a;
        first.c = last.c;
        first.dst = last.dst;
        --n_code;
    }

    const double* call(ExpressionNode* n) {
        ExprInline form = expr_routine_inline(n->routine, n->count, n->ref_count);
        switch (form.op) {
        case EXPR_OP_ADD:
        case EXPR_OP_SUBTRACT:
        case EXPR_OP_MULTIPLY:
        case EXPR_OP_DIVIDE:
        case EXPR_OP_FN2:
        case EXPR_OP_FN2_CHECKED: {
            const double* a = operand(&n->args[0], &n->args[1]);
            const double* b = node(&n->args[1]);
            if (const double* fused = fuse(form.op, a, b)) return fused;
            ExprInstr& i = emit(form.op, new_register());
            i.a = a;
            i.b = b;
            i.fn2 = form.fn2;
            return i.dst;
        }
        case EXPR_OP_NEGATE:
        case EXPR_OP_FN1:
        case EXPR_OP_FN1_CHECKED: {
            const double* a = node(&n->args[0]);
            // The commonest math runs without the call through a pointer,
            // and the sine or cosine of a product made just before in one.
            uint8_t op = form.fn1 == expr_fn_sin ? uint8_t(EXPR_OP_SIN)
                       : form.fn1 == expr_fn_cos ? uint8_t(EXPR_OP_COS)
                                                 : form.op;
            ExprInstr* last = n_code > barrier ? &out->code[n_code - 1] : nullptr;
            if ((op == EXPR_OP_SIN || op == EXPR_OP_COS) && last && last->op == EXPR_OP_MULTIPLY && last->dst == a &&
                in_registers(a)) {
                last->op = op == EXPR_OP_SIN ? EXPR_OP_SIN_PRODUCT : EXPR_OP_COS_PRODUCT;
                return a;
            }
            ExprInstr& i = emit(op, new_register());
            i.a = a;
            i.fn1 = form.fn1;
            return i.dst;
        }
        case EXPR_OP_IF: return compile_if(n);
        case EXPR_OP_SELECT: return compile_select(n);
        case EXPR_OP_FOR: return compile_for(n);
        case EXPR_OP_MIN: return compile_extreme(n, EXPR_OP_MIN_STEP, EXPR_OP_MIN2);
        case EXPR_OP_MAX: return compile_extreme(n, EXPR_OP_MAX_STEP, EXPR_OP_MAX2);
        case EXPR_OP_CLIP:
        case EXPR_OP_CLAMP: return compile_three(n, form.op);
        case EXPR_OP_SEQUENCE: {
            // The statements of the text run as one program; its value is
            // the last statement's.
            const double* last = nullptr;
            for (int k = 0; k < n->count; ++k) last = node(&n->args[k]);
            if (last && n->count) return last;
            return new_register();
        }
        default:
            for (int k = 0; k < n->count; ++k) {
                if (!is_leaf(&n->args[k])) pending[n_pending++] = &n->args[k];
            }
            ExprInstr& i = emit(EXPR_OP_CALL, new_register());
            i.node = n;
            return i.dst;
        }
    }

    void program(ExpressionNode* root) {
        ExprProgram& p = out->programs[n_programs++];
        barrier = n_code;
        p.begin = out->code + n_code;
        emit(EXPR_OP_END, nullptr).a = node(root);
        root->program = &p;
    }
};

}  // namespace

void expr_compile(ExpressionObject* object) {
    ExpressionNode* root = object->root;
    if (!root || root->op != EXPR_OP_SEQUENCE) return;
    long bound = node_bound(root);
    ExprCompiled* c = new (std::nothrow) ExprCompiled();
    if (!c) return;
    // Each program adds its END; there are fewer programs than nodes.
    c->code = new (std::nothrow) ExprInstr[2 * bound];
    c->registers = new (std::nothrow) double[bound]();
    c->programs = new (std::nothrow) ExprProgram[bound];
    ExpressionNode** pending = new (std::nothrow) ExpressionNode*[bound];
    if (!c->code || !c->registers || !c->programs || !pending) {
        delete[] pending;
        expr_compiled_free(c);
        return;
    }
    Compiler k{c, 0, 0, 0, 0, pending, 0};
    pending[k.n_pending++] = root;
    // Pending roots are taken from the front; calls add theirs at the back.
    for (long next = 0; next < k.n_pending; ++next) k.program(pending[next]);
    delete[] pending;
    object->compiled = c;
}

void expr_compiled_free(ExprCompiled* c) {
    if (!c) return;
    delete[] c->code;
    delete[] c->programs;
    delete[] c->registers;
    delete c;
}

// Threaded dispatch: every instruction ends by jumping straight to the next
// one's code through a table of label addresses (a GCC/Clang extension), so
// each instruction has its own indirect branch to predict and no loop test.
int expr_run_program(const ExpressionObject* o, const ExprProgram* p, double* result) {
#define EXPR_OP_LABEL(name) &&op_##name,
#define EXPR_FUSED_ROW(side, n1) \
    &&side##_##n1##_0, &&side##_##n1##_1, &&side##_##n1##_2, &&side##_##n1##_3,
    static const void* const table[EXPR_OP_FUSED_END] = {
        EXPR_OPS(EXPR_OP_LABEL)
        EXPR_FUSED_ROW(left, 0) EXPR_FUSED_ROW(left, 1) EXPR_FUSED_ROW(left, 2) EXPR_FUSED_ROW(left, 3)
        EXPR_FUSED_ROW(right, 0) EXPR_FUSED_ROW(right, 1) EXPR_FUSED_ROW(right, 2) EXPR_FUSED_ROW(right, 3)
    };
#undef EXPR_FUSED_ROW
#undef EXPR_OP_LABEL
#define EXPR_NEXT goto* table[(++i)->op]
#define EXPR_GO(target)      \
    do {                     \
        i = (target);        \
        goto* table[i->op];  \
    } while (0)
    const ExprInstr* i = p->begin;
    goto* table[i->op];

op_END:
    *result = *i->a;
    return EXPR_OK;
op_JUMP:
    EXPR_GO(i->jump);
op_JUMP_ZERO:
    if (*i->a == 0.0) EXPR_GO(i->jump);
    EXPR_NEXT;
op_JUMP_SIGN: {
    const double c = *i->a;
    if (c < 0.0) EXPR_GO(i->jump);
    if (c == 0.0) EXPR_GO(i->on_zero);
    if (c > 0.0) EXPR_GO(i->on_positive);
    EXPR_NEXT;
}
op_JUMP_UNLESS_EQUAL:
    if (!(*i->a == *i->b)) EXPR_GO(i->jump);
    EXPR_NEXT;
op_JUMP_UNLESS_ABOVE:
    if (!(*i->a > *i->b)) EXPR_GO(i->jump);
    EXPR_NEXT;
op_JUMP_UNLESS_BELOW:
    if (!(*i->a < *i->b)) EXPR_GO(i->jump);
    EXPR_NEXT;
// A loop's jump back counts the pass it starts.
#define EXPR_LOOP(test)                                           \
    if (test) {                                                   \
        if (++*i->dst > EXPR_MAX_PASSES || !expr_budget_pass())   \
            return EXPR_LIMIT;                                    \
        EXPR_GO(i->jump);                                         \
    }                                                             \
    EXPR_NEXT
op_LOOP_NONZERO:
    EXPR_LOOP(*i->a != 0.0);
op_LOOP_IF_EQUAL:
    EXPR_LOOP(*i->a == *i->b);
op_LOOP_IF_ABOVE:
    EXPR_LOOP(*i->a > *i->b);
op_LOOP_IF_BELOW:
    EXPR_LOOP(*i->a < *i->b);
#undef EXPR_LOOP
op_MIN2: {
    const double a = *i->a, b = *i->b;
    *i->dst = b < a ? b : a;
    EXPR_NEXT;
}
op_MAX2: {
    const double a = *i->a, b = *i->b;
    *i->dst = b > a ? b : a;
    EXPR_NEXT;
}
op_PRODUCTS_ADD:
    *i->dst = (*i->a * *i->b) + (*i->c * *i->d);
    EXPR_NEXT;
op_PRODUCTS_SUBTRACT:
    *i->dst = (*i->a * *i->b) - (*i->c * *i->d);
    EXPR_NEXT;
op_PASSED:
    *i->dst = *i->b != 0.0 ? *i->a : 0.0;
    EXPR_NEXT;
op_MIN_STEP:
    if (*i->b < *i->dst) *i->dst = *i->b;
    EXPR_NEXT;
op_MAX_STEP:
    if (*i->b > *i->dst) *i->dst = *i->b;
    EXPR_NEXT;
op_CLIP: {
    const double v[3] = {*i->a, *i->b, *i->c};
    expr_clip(v, i->dst);
    EXPR_NEXT;
}
op_CLAMP: {
    const double v[3] = {*i->a, *i->b, *i->c};
    if (expr_clamp(v, i->dst)) return EXPR_MATH;
    EXPR_NEXT;
}
op_ADD:
    *i->dst = *i->a + *i->b;
    EXPR_NEXT;
op_SUBTRACT:
    *i->dst = *i->a - *i->b;
    EXPR_NEXT;
op_MULTIPLY:
    *i->dst = *i->a * *i->b;
    EXPR_NEXT;
op_DIVIDE:
    if (*i->b == 0.0) return EXPR_DIVISION_BY_ZERO;
    *i->dst = *i->a / *i->b;
    EXPR_NEXT;
op_NEGATE:
    *i->dst = -*i->a;
    EXPR_NEXT;
op_SIN:
    *i->dst = std::sin(*i->a);
    EXPR_NEXT;
op_SIN_PRODUCT:
    *i->dst = std::sin(*i->a * *i->b);
    EXPR_NEXT;
op_COS_PRODUCT:
    *i->dst = std::cos(*i->a * *i->b);
    EXPR_NEXT;
op_SIN_AFFINE: {
    const double s = std::sin(*i->a * *i->b);
    *i->dst = *i->c + *i->d * s;
    EXPR_NEXT;
}
op_COS_AFFINE: {
    const double s = std::cos(*i->a * *i->b);
    *i->dst = *i->c + *i->d * s;
    EXPR_NEXT;
}
op_COS:
    *i->dst = std::cos(*i->a);
    EXPR_NEXT;
op_COPY:
    *i->dst = *i->a;
    EXPR_NEXT;
op_FN1:
    *i->dst = i->fn1(*i->a);
    EXPR_NEXT;
op_FN2:
    *i->dst = i->fn2(*i->a, *i->b);
    EXPR_NEXT;
op_FN1_CHECKED: {
    double r = i->fn1(*i->a);
    if (expr_math_error(r, *i->a)) return EXPR_MATH;
    *i->dst = r;
    EXPR_NEXT;
}
op_FN2_CHECKED: {
    double r = i->fn2(*i->a, *i->b);
    if (expr_math_error(r, *i->a, *i->b)) return EXPR_MATH;
    *i->dst = r;
    EXPR_NEXT;
}
// Never emitted: the compiler turns these into the instructions above.
op_NONE:
op_SEQUENCE:
op_IF:
op_SELECT:
op_FOR:
op_MIN:
op_MAX:
op_CALL: {
    const ExpressionNode* n = i->node;
    int code = n->routine(o, n->args, n->count, n->refs, n->ref_count, i->dst);
    if (code) return code;
    EXPR_NEXT;
}
// Fused forms: the inner operator first, as the tree does; a division checks
// its divisor first.
#define EXPR_DIVISOR(d) \
    if ((d) == 0.0) return EXPR_DIVISION_BY_ZERO
#define EXPR_FUSED(side, n1, n2, EXPR)                \
    side##_##n1##_##n2 : {                            \
        const double a = *i->a, b = *i->b, c = *i->c; \
        EXPR;                                         \
        EXPR_NEXT;                                    \
    }
    EXPR_FUSED(left, 0, 0, *i->dst = (a + b) + c)
    EXPR_FUSED(right, 0, 0, *i->dst = c + (a + b))
    EXPR_FUSED(left, 0, 1, *i->dst = (a + b) - c)
    EXPR_FUSED(right, 0, 1, *i->dst = c - (a + b))
    EXPR_FUSED(left, 0, 2, *i->dst = (a + b) * c)
    EXPR_FUSED(right, 0, 2, *i->dst = c * (a + b))
    EXPR_FUSED(left, 0, 3, EXPR_DIVISOR(c); *i->dst = (a + b) / c)
    EXPR_FUSED(right, 0, 3, const double d = a + b; EXPR_DIVISOR(d); *i->dst = c / d)
    EXPR_FUSED(left, 1, 0, *i->dst = (a - b) + c)
    EXPR_FUSED(right, 1, 0, *i->dst = c + (a - b))
    EXPR_FUSED(left, 1, 1, *i->dst = (a - b) - c)
    EXPR_FUSED(right, 1, 1, *i->dst = c - (a - b))
    EXPR_FUSED(left, 1, 2, *i->dst = (a - b) * c)
    EXPR_FUSED(right, 1, 2, *i->dst = c * (a - b))
    EXPR_FUSED(left, 1, 3, EXPR_DIVISOR(c); *i->dst = (a - b) / c)
    EXPR_FUSED(right, 1, 3, const double d = a - b; EXPR_DIVISOR(d); *i->dst = c / d)
    EXPR_FUSED(left, 2, 0, *i->dst = (a * b) + c)
    EXPR_FUSED(right, 2, 0, *i->dst = c + (a * b))
    EXPR_FUSED(left, 2, 1, *i->dst = (a * b) - c)
    EXPR_FUSED(right, 2, 1, *i->dst = c - (a * b))
    EXPR_FUSED(left, 2, 2, *i->dst = (a * b) * c)
    EXPR_FUSED(right, 2, 2, *i->dst = c * (a * b))
    EXPR_FUSED(left, 2, 3, EXPR_DIVISOR(c); *i->dst = (a * b) / c)
    EXPR_FUSED(right, 2, 3, const double d = a * b; EXPR_DIVISOR(d); *i->dst = c / d)
    EXPR_FUSED(left, 3, 0, EXPR_DIVISOR(b); *i->dst = (a / b) + c)
    EXPR_FUSED(right, 3, 0, EXPR_DIVISOR(b); *i->dst = c + (a / b))
    EXPR_FUSED(left, 3, 1, EXPR_DIVISOR(b); *i->dst = (a / b) - c)
    EXPR_FUSED(right, 3, 1, EXPR_DIVISOR(b); *i->dst = c - (a / b))
    EXPR_FUSED(left, 3, 2, EXPR_DIVISOR(b); *i->dst = (a / b) * c)
    EXPR_FUSED(right, 3, 2, EXPR_DIVISOR(b); *i->dst = c * (a / b))
    EXPR_FUSED(left, 3, 3, EXPR_DIVISOR(b); EXPR_DIVISOR(c); *i->dst = (a / b) / c)
    EXPR_FUSED(right, 3, 3, EXPR_DIVISOR(b); const double d = a / b; EXPR_DIVISOR(d); *i->dst = c / d)
#undef EXPR_FUSED
#undef EXPR_DIVISOR
#undef EXPR_GO
#undef EXPR_NEXT
}
