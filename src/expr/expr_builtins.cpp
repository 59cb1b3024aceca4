// The 50 built-in functions, the 14 default constants and the shared
// pseudo-random generator.
//
// Unless a function is lazy (if, select, for) it evaluates all its arguments in
// order before computing. "Math check" functions fail with code 19 when the
// math routine reports a domain, pole or overflow error: a NaN out of non-NaN
// arguments, or an infinity out of finite ones. Underflow to zero is not an
// error. The others return NaN or infinities as the math routines give them.
#include <chrono>
#include <cmath>
#include <ctime>

#include "expr/expr_internal.h"

namespace {

// ---------------------------------------------------------------------------
// Random generator: state * 214013 + 2531011, draws of bits 16..30.
// ---------------------------------------------------------------------------

thread_local uint32_t rand_state = 1;
const auto process_start = std::chrono::steady_clock::now();

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

bool counts_ok(const ExpressionNode* args, int count, int ref_count, int min, int max) {
    return ref_count == 0 && count >= min && (max < 0 || count <= max) && (count == 0 || args);
}

using Compute = int (*)(const double* v, double* r);

// A function of exactly N arguments, all evaluated first, in order.
template <int N, Compute F>
int fixed(const ExpressionObject* o, const ExpressionNode* args, int count, double* const*,
          int ref_count, double* result) {
    if (!counts_ok(args, count, ref_count, N, N)) return EXPR_ARG_COUNT;
    double v[N + 1];
    for (int i = 0; i < N; ++i) {
        int code = expr_eval_arg(o, &args[i], &v[i]);
        if (code) return code;
    }
    return F(v, result);
}

template <double (*F)(double)>
int plain1(const double* v, double* r) {
    *r = F(v[0]);
    return EXPR_OK;
}
template <double (*F)(double)>
int checked1(const double* v, double* r) {
    double x = F(v[0]);
    if (expr_math_error(x, v[0])) return EXPR_MATH;
    *r = x;
    return EXPR_OK;
}
template <double (*F)(double, double)>
int plain2(const double* v, double* r) {
    *r = F(v[0], v[1]);
    return EXPR_OK;
}
template <double (*F)(double, double)>
int checked2(const double* v, double* r) {
    double x = F(v[0], v[1]);
    if (expr_math_error(x, v[0], v[1])) return EXPR_MATH;
    *r = x;
    return EXPR_OK;
}

// Math routines by name (the standard ones are overloaded, so not addressable).
double m_abs(double x) { return x < 0 ? -x : x; }
double m_fmod(double a, double b) { return std::fmod(a, b); }
double m_ipart(double x) { return std::trunc(x); }
double m_fpart(double x) { return x - std::trunc(x); }
double m_pow(double a, double b) { return std::pow(a, b); }
double m_sqrt(double x) { return std::sqrt(x); }
double m_tan(double x) { return std::tan(x); }
double m_sinh(double x) { return std::sinh(x); }
double m_cosh(double x) { return std::cosh(x); }
double m_tanh(double x) { return std::tanh(x); }
double m_asin(double x) { return std::asin(x); }
double m_acos(double x) { return std::acos(x); }
double m_atan(double x) { return std::atan(x); }
double m_atan2(double a, double b) { return std::atan2(a, b); }
double m_log10(double x) { return std::log10(x); }
double m_pow10(double x) { return std::pow(10.0, x); }
double m_ln(double x) { return std::log(x); }
double m_exp(double x) { return std::exp(x); }
double m_ceil(double x) { return std::ceil(x); }
double m_floor(double x) { return std::floor(x); }
double m_deg(double x) { return x * 57.29577951308232; }
double m_rad(double x) { return x * 0.017453292519943295; }
double m_and(double a, double b) { return (a != 0 && b != 0) ? 1.0 : 0.0; }
double m_or(double a, double b) { return (a != 0 || b != 0) ? 1.0 : 0.0; }
double m_not(double a) { return a == 0 ? 1.0 : 0.0; }
double m_recttopolr(double x, double y) { return std::sqrt(x * x + y * y); }
double m_recttopola(double x, double y) {
    double a = std::atan2(y, x);
    return a < 0 ? a + 6.283185307179586 : a;
}
double m_poltorectx(double r, double a) { return r * std::cos(a); }
double m_poltorecty(double r, double a) { return r * std::sin(a); }

int c_logn(const double* v, double* r) {
    double base = std::log(v[1]);
    if (base == 0.0) return EXPR_MATH;
    *r = std::log(v[0]) / base;
    return EXPR_OK;
}

int c_rand(const double*, double* r) {
    *r = expr_rand_next() / 32768.0;
    return EXPR_OK;
}

int c_random(const double* v, double* r) {
    *r = v[0] + (expr_rand_next() / 32767.0) * (v[1] - v[0]);
    return EXPR_OK;
}

// Reseeding has no value of its own: the call gives 0.
int c_randomize(const double*, double* r) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - process_start)
                  .count();
    uint32_t seconds = static_cast<uint32_t>(std::time(nullptr));
    expr_rand_seed((static_cast<uint32_t>(ms) + 1024u) * seconds);
    *r = 0.0;
    return EXPR_OK;
}

// x * 32767 truncated, low 32 bits of the integer; NaN and infinities seed 0.
int c_srand(const double* v, double* r) {
    double seed = std::trunc(v[0] * 32767.0);
    uint32_t state = 0;
    if (std::isfinite(seed)) {
        seed = std::fmod(seed, 4294967296.0);
        if (seed < 0) seed += 4294967296.0;
        state = static_cast<uint32_t>(seed);
    }
    expr_rand_seed(state);
    *r = 0.0;
    return EXPR_OK;
}

}  // namespace

int expr_clip(const double* v, double* r) {
    *r = v[0] < v[1] ? v[1] : (v[0] > v[2] ? v[2] : v[0]);
    return EXPR_OK;
}

// Wraps v into lo..hi.
int expr_clamp(const double* v, double* r) {
    double a = v[0] - v[1], b = v[2] - v[1];
    double w = std::fmod(a, b);
    if (expr_math_error(w, a, b)) return EXPR_MATH;
    *r = w < 0 ? w + v[2] : w + v[1];
    return EXPR_OK;
}

namespace {

// x moved from a..b onto c..d.
int c_pntchange(const double* v, double* r) {
    if (v[0] == v[1]) return EXPR_MATH;
    *r = v[2] + (v[4] - v[0]) / (v[1] - v[0]) * (v[3] - v[2]);
    return EXPR_OK;
}

// ---------------------------------------------------------------------------
// Functions of any number of arguments, and the lazy ones
// ---------------------------------------------------------------------------

// min and max: a later argument replaces the current one only when strictly
// smaller (larger), so a NaN never replaces and a leading NaN stays.
template <bool Larger>
int f_extreme(const ExpressionObject* o, const ExpressionNode* args, int count, double* const*,
              int ref_count, double* result) {
    if (!counts_ok(args, count, ref_count, 1, -1)) return EXPR_ARG_COUNT;
    double best, v;
    int code = expr_eval_arg(o, &args[0], &best);
    for (int i = 1; i < count && !code; ++i) {
        code = expr_eval_arg(o, &args[i], &v);
        if (Larger ? v > best : v < best) best = v;
    }
    if (!code) *result = best;
    return code;
}

int f_avg(const ExpressionObject* o, const ExpressionNode* args, int count, double* const*,
          int ref_count, double* result) {
    if (!counts_ok(args, count, ref_count, 1, -1)) return EXPR_ARG_COUNT;
    double sum = 0.0, v;
    for (int i = 0; i < count; ++i) {
        int code = expr_eval_arg(o, &args[i], &v);
        if (code) return code;
        sum += v;
    }
    *result = sum / count;
    return EXPR_OK;
}

// poly(x, c1..ck) = c1*x^(k-1) + ... + ck. Every argument is evaluated before a
// failed power check counts, as if all were evaluated first.
int f_poly(const ExpressionObject* o, const ExpressionNode* args, int count, double* const*,
           int ref_count, double* result) {
    if (!counts_ok(args, count, ref_count, 2, -1)) return EXPR_ARG_COUNT;
    double x, c, sum = 0.0;
    int code = expr_eval_arg(o, &args[0], &x);
    if (code) return code;
    bool failed = false;
    for (int i = 1; i < count; ++i) {
        if ((code = expr_eval_arg(o, &args[i], &c))) return code;
        double e = count - 1 - i;
        double p = std::pow(x, e);
        failed = failed || expr_math_error(p, x, e);
        sum += c * p;
    }
    if (failed) return EXPR_MATH;
    *result = sum;
    return EXPR_OK;
}

int f_many(const ExpressionObject* o, const ExpressionNode* args, int count, double* const*,
           int ref_count, double* result) {
    if (!counts_ok(args, count, ref_count, 1, -1)) return EXPR_ARG_COUNT;
    for (int i = 0; i < count; ++i) {
        int code = expr_eval_arg(o, &args[i], result);
        if (code) return code;
    }
    return EXPR_OK;
}

// if(c, a, b): only the chosen branch runs; NaN counts as true.
int f_if(const ExpressionObject* o, const ExpressionNode* args, int count, double* const*,
         int ref_count, double* result) {
    if (!counts_ok(args, count, ref_count, 3, 3)) return EXPR_ARG_COUNT;
    double c;
    int code = expr_eval_arg(o, &args[0], &c);
    if (code) return code;
    return expr_eval_arg(o, &args[c != 0 ? 1 : 2], result);
}

// select(c, n, z[, p]): only the chosen branch runs; a NaN condition runs none
// and gives NaN.
int f_select(const ExpressionObject* o, const ExpressionNode* args, int count, double* const*,
             int ref_count, double* result) {
    if (!counts_ok(args, count, ref_count, 3, 4)) return EXPR_ARG_COUNT;
    double c;
    int code = expr_eval_arg(o, &args[0], &c);
    if (code) return code;
    int branch;
    if (c < 0) {
        branch = 1;
    } else if (c == 0) {
        branch = 2;
    } else if (c > 0) {
        branch = count == 4 ? 3 : 2;
    } else {
        *result = NAN;
        return EXPR_OK;
    }
    return expr_eval_arg(o, &args[branch], result);
}

// for(init, cond, step, body...): the last body's value of the last pass, 0
// when no pass runs. More than EXPR_MAX_PASSES passes, or a pass beyond the
// charged loop budget, is code 18, so a condition that never turns false
// cannot hang the engine.
int f_for(const ExpressionObject* o, const ExpressionNode* args, int count, double* const*,
          int ref_count, double* result) {
    if (!counts_ok(args, count, ref_count, 4, -1)) return EXPR_ARG_COUNT;
    double scratch, cond, value = 0.0;
    int code = expr_eval_arg(o, &args[0], &scratch);
    if (!code) code = expr_eval_arg(o, &args[1], &cond);
    for (long passes = 0; !code && cond != 0; ++passes) {
        if (passes == EXPR_MAX_PASSES || !expr_budget_pass()) return EXPR_LIMIT;
        for (int i = 3; i < count && !code; ++i) code = expr_eval_arg(o, &args[i], &value);
        if (!code) code = expr_eval_arg(o, &args[2], &scratch);
        if (!code) code = expr_eval_arg(o, &args[1], &cond);
    }
    if (!code) *result = value;
    return code;
}

// ---------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------

struct Builtin {
    const char* name;
    ExprRoutine routine;
    int min_args, max_args;
    ExprInline inline_form;  // for exactly min_args arguments
};

// Pure math routines of one or two arguments, with or without the math check.
template <double (*F)(double)>
constexpr Builtin p1(const char* name) {
    return {name, fixed<1, plain1<F>>, 1, 1, {EXPR_OP_FN1, F, nullptr}};
}
template <double (*F)(double)>
constexpr Builtin c1(const char* name) {
    return {name, fixed<1, checked1<F>>, 1, 1, {EXPR_OP_FN1_CHECKED, F, nullptr}};
}
template <double (*F)(double, double)>
constexpr Builtin p2(const char* name) {
    return {name, fixed<2, plain2<F>>, 2, 2, {EXPR_OP_FN2, nullptr, F}};
}
template <double (*F)(double, double)>
constexpr Builtin c2(const char* name) {
    return {name, fixed<2, checked2<F>>, 2, 2, {EXPR_OP_FN2_CHECKED, nullptr, F}};
}

const Builtin builtins[EXPR_BUILTIN_COUNT] = {
    p1<m_abs>("abs"),
    c2<m_fmod>("mod"),
    p1<m_ipart>("ipart"),
    p1<m_fpart>("fpart"),
    {"min", f_extreme<false>, 1, -1, {EXPR_OP_MIN, nullptr, nullptr}},
    {"max", f_extreme<true>, 1, -1, {EXPR_OP_MAX, nullptr, nullptr}},
    c2<m_pow>("pow"),
    p1<m_sqrt>("sqrt"),
    p1<expr_fn_sin>("sin"),
    p1<expr_fn_cos>("cos"),
    p1<m_tan>("tan"),
    c1<m_sinh>("sinh"),
    c1<m_cosh>("cosh"),
    c1<m_tanh>("tanh"),
    c1<m_asin>("asin"),
    c1<m_acos>("acos"),
    p1<m_atan>("atan"),
    p2<m_atan2>("atan2"),
    p1<m_log10>("log"),
    c1<m_pow10>("pow10"),
    p1<m_ln>("ln"),
    c1<m_exp>("exp"),
    {"logn", fixed<2, c_logn>, 2, 2, {}},
    p1<m_ceil>("ceil"),
    p1<m_floor>("floor"),
    {"rand", fixed<0, c_rand>, 0, 0, {}},
    {"random", fixed<2, c_random>, 2, 2, {}},
    {"randomize", fixed<0, c_randomize>, 0, 0, {}},
    {"srand", fixed<1, c_srand>, 1, 1, {}},
    p1<m_deg>("deg"),
    p1<m_rad>("rad"),
    p2<m_recttopolr>("recttopolr"),
    p2<m_recttopola>("recttopola"),
    p2<m_poltorectx>("poltorectx"),
    p2<m_poltorecty>("poltorecty"),
    {"if", f_if, 3, 3, {EXPR_OP_IF, nullptr, nullptr}},
    {"select", f_select, 3, 4, {EXPR_OP_SELECT, nullptr, nullptr}},
    p2<expr_fn_equal>("equal"),
    p2<expr_fn_above>("above"),
    p2<expr_fn_below>("below"),
    {"avg", f_avg, 1, -1, {}},
    {"clip", fixed<3, expr_clip>, 3, 3, {EXPR_OP_CLIP, nullptr, nullptr}},
    {"clamp", fixed<3, expr_clamp>, 3, 3, {EXPR_OP_CLAMP, nullptr, nullptr}},
    {"pntchange", fixed<5, c_pntchange>, 5, 5, {}},
    {"poly", f_poly, 2, -1, {}},
    p2<m_and>("and"),
    p2<m_or>("or"),
    p1<m_not>("not"),
    {"for", f_for, 4, -1, {EXPR_OP_FOR, nullptr, nullptr}},
    {"many", f_many, 1, -1, {}},
};

struct Constant {
    const char* name;
    double value;
};

const Constant constants[EXPR_CONSTANT_COUNT] = {
    {"M_E", 2.718281828459045},
    {"M_LOG2E", 1.4426950408889634},
    {"M_LOG10E", 0.4342944819032518},
    {"M_LN2", 0.6931471805599453},
    {"M_LN10", 2.302585092994046},
    {"M_PI", 3.141592653589793},
    {"M_PI_2", 1.5707963267948966},
    {"M_PI_4", 0.7853981633974483},
    {"M_1_PI", 0.3183098861837907},
    {"M_2_PI", 0.6366197723675814},
    {"M_1_SQRTPI", 0.56418958354776},  // this decimal, as scripts have always had it
    {"M_2_SQRTPI", 1.1283791670955126},
    {"M_SQRT2", 1.4142135623730951},
    {"M_1_SQRT2", 0.7071067811865476},
};

}  // namespace

double expr_fn_sin(double x) { return std::sin(x); }
double expr_fn_equal(double a, double b) { return a == b ? 1.0 : 0.0; }
double expr_fn_above(double a, double b) { return a > b ? 1.0 : 0.0; }
double expr_fn_below(double a, double b) { return a < b ? 1.0 : 0.0; }
double expr_fn_cos(double x) { return std::cos(x); }

int funclist_add_builtins(FunctionList* list) {
    if (!list) return EXPR_MISSING;
    for (const Builtin& b : builtins) {
        int code = funclist_add(list, b.name, b.routine, b.min_args, b.max_args, 0, 0);
        if (code) return code;
    }
    return EXPR_OK;
}

int constlist_add_defaults(ConstantList* list) {
    if (!list) return EXPR_MISSING;
    for (const Constant& c : constants) {
        int code = valuelist_set(list, c.name, c.value);
        if (code) return code;
    }
    return EXPR_OK;
}

ExprInline expr_routine_inline(ExprRoutine routine, int count, int ref_count) {
    ExprInline form;
    if (ref_count) return form;
    struct Operator {
        ExprRoutine routine;
        int count;
        uint8_t op;
    };
    static const Operator operators[] = {
        {expr_op_add, 2, EXPR_OP_ADD},       {expr_op_subtract, 2, EXPR_OP_SUBTRACT},
        {expr_op_multiply, 2, EXPR_OP_MULTIPLY}, {expr_op_divide, 2, EXPR_OP_DIVIDE},
        {expr_op_negate, 1, EXPR_OP_NEGATE},
    };
    if (routine == expr_op_sequence) {
        form.op = EXPR_OP_SEQUENCE;
        return form;
    }
    for (const Operator& o : operators) {
        if (o.routine == routine && o.count == count) {
            form.op = o.op;
            return form;
        }
    }
    for (const Builtin& b : builtins) {
        if (b.routine == routine && b.inline_form.op != EXPR_OP_NONE && count >= b.min_args &&
            (b.max_args < 0 || count <= b.max_args))
            return b.inline_form;
    }
    return form;
}

int expr_rand_next() {
    rand_state = rand_state * 214013u + 2531011u;
    return static_cast<int>((rand_state >> 16) & 0x7fff);
}

void expr_rand_seed(uint32_t state) { rand_state = state; }
