// The formula language: one table of texts with their code, value and the
// variables they leave, run through both evaluators (compiled programs and
// the tree walk); then the lists, the object life cycle and the random
// generator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>

#include "expr/expr_internal.h"
#include "expr_test_util.h"

namespace {

// Rows use this to mean "the result must be NaN". NaN never compares equal to itself, so the table
// test checks such rows with isnan instead of equality.
const double NaN = std::nan("");
const double PI = 3.141592653589793;

// One case of the language table. The text is parsed and, if parsing succeeds, evaluated. The code
// that comes out of that step is compared with code, so a row can expect either a parse error or
// an evaluation error.
struct Row {
    const char* text;
    int code;
    double value;      // checked when code is 0 (NaN: the value must be NaN)
    const char* vars;  // "a=2 b=-1" values after evaluation; "!a" a must not exist
};

// Every edge case of the language and of the functions. Codes from parsing
// and from evaluation both show here: a row's code is what compile-then-run
// gives.
const Row rows[] = {
    // Statements and assignment
    {"x = 3;", 0, 3, "x=3"},
    {"x = 3", 13, 0, ""},
    {";", 12, 0, ""},
    {"x=1;;", 12, 0, ""},
    {"", 10, 0, ""},
    {"   ", 10, 0, ""},
    {"<only a comment>", 10, 0, ""},
    {"a = b = 2;", 0, 2, "a=2 b=2"},
    {"M_PI = 3; y = M_PI;", 0, PI, "M_PI=3 y=3.141592653589793"},
    {"x = 1; y = x + 1; x = y * 10;", 0, 20, "x=20 y=2"},
    {"x+1 = 3;", 14, 0, ""},
    {"= 3;", 14, 0, ""},
    {"x = ;", 12, 0, ""},
    {"2x = 1;", 14, 0, ""},
    // Operators, levels and signs
    {"2*-3;", 0, -6, ""},
    {"1-2-3;", 0, -4, ""},
    {"8/2/2;", 0, 2, ""},
    {"-2*3;", 0, -6, ""},
    {"-2+3;", 0, 1, ""},
    {"2--3;", 0, 5, ""},
    {"+-+2;", 0, -2, ""},
    {"2*(3+4);", 0, 14, ""},
    {"10-(2-3);", 0, 11, ""},
    {"x = -(y = 4);", 0, -4, "x=-4 y=4"},
    {"*2;", 12, 0, ""},
    {"1+;", 12, 0, ""},
    {"1*;", 12, 0, ""},
    {"-;", 12, 0, ""},
    {"1/0;", 20, 0, ""},
    {"1/(2-2);", 20, 0, ""},
    {"0/0.5;", 0, 0, ""},
    // Comments, spaces, characters
    {"<a comment> x <nested <inner> ones> = 1;", 0, 1, "x=1"},
    {"x = 1 >;", 4, 0, ""},
    {"x = 1; <open", 4, 0, ""},
    {"x = 1 # 2;", 5, 0, ""},
    {"x = 1 $;", 5, 0, ""},
    {"x\t=\n1\r;", 0, 1, "x=1"},
    {"1 000;", 0, 1000, ""},
    {"x y = 1;", 0, 1, "xy=1 !x"},
    // Numbers and names
    {"1e5;", 14, 0, ""},
    {"5.;", 0, 5, ""},
    {".5;", 0, 0.5, ""},
    {".;", 14, 0, ""},
    {"1.2.3;", 14, 0, ""},
    {"0.1;", 0, 0.1, ""},
    {"_a1 = 2; _a1 * 3;", 0, 6, "_a1=2"},
    {"Foo = 1; foo = 2; Foo;", 0, 1, "Foo=1 foo=2"},
    {"unknown;", 0, 0, "unknown=0"},
    {"M_1_SQRTPI;", 0, 0.56418958354776, ""},
    {"m_pi;", 0, 0, "m_pi=0"},
    // Parentheses
    {"((x));", 0, 0, "x=0"},
    {"(1)2;", 12, 0, ""},
    {"();", 12, 0, ""},
    {"(1;", 12, 0, ""},
    {"x = 1; (", 11, 0, ""},
    {"1);", 11, 0, ""},
    {"(1;2);", 12, 0, ""},
    {"2(1);", 12, 0, ""},
    {"(1,2);", 12, 0, ""},
    // Calls and arguments
    {"foo(1);", 15, 0, ""},
    {"Sin(1);", 15, 0, ""},
    {"sin();", 16, 0, ""},
    {"sin(&x);", 16, 0, ""},
    {"sin(1,2);", 16, 0, ""},
    {"sin(1)(2);", 12, 0, ""},
    {"sin(,1);", 12, 0, ""},
    {"max(1,);", 12, 0, ""},
    {"x&y;", 12, 0, ""},
    {"sin(1&x);", 12, 0, ""},
    {"max(1, y = 5, 3);", 0, 5, "y=5"},
    // Evaluation: errors stop everything, earlier assignments stay
    {"x = 1; y = 1/0; z = 2;", 20, 0, "x=1 y=0 z=0"},
    {"x = 5; x = many(1, 1/0);", 20, 0, "x=5"},
    {"x = 5; x = 1/0;", 20, 0, "x=5"},
    {"x = 1; y = x + (x = 2);", 0, 3, "x=2 y=3"},
    {"y = (x = 1) + (x = 2);", 0, 3, "x=2 y=3"},
    {"x = 1; y = x * many(x = 3, 1);", 0, 1, "x=3 y=1"},
    {"x = 2; x = x * x + x;", 0, 6, "x=6"},
    {"x = 1; y = clip(x, x = 5, 10);", 0, 5, "x=5 y=5"},
    {"x = 3; y = min(x, x = 1);", 0, 1, "x=1 y=1"},
    {"x = 3; y = max(x = 1, x);", 0, 1, "x=1 y=1"},
    {"x = 5; y = x + for(i = 0, below(i, 1), i = i + 1, x = 100);", 0, 105, "x=100 y=105"},
    {"c = 0; z = 1 + if(c, 2 * 3, 4 * 5);", 0, 21, "z=21"},
    {"c = 1; z = 1 + if(c, 2 * 3, 4 * 5);", 0, 7, "z=7"},
    {"x = 2; if(above(x, 1), x * 10, 0);", 0, 20, ""},
    {"x = 0; if(above(x, 1), 1/0, 7);", 0, 7, ""},
    {"select(x = -1, 1, 2, 3) + select(x + 1, 4, 5, 6);", 0, 6, "x=-1"},
    {"s = 0; for(i = 0, below(i, 4), i = i + 1, s = s + if(equal(i, 2), 10, 1));", 0, 13, "s=13 i=4"},
    {"for(i = 0, below(i, 3), i = i + 1, i);", 0, 2, "i=3"},
    // Functions: values
    {"abs(-2.5);", 0, 2.5, ""},
    {"abs(3);", 0, 3, ""},
    {"mod(7, 3);", 0, 1, ""},
    {"mod(-7, 3);", 0, -1, ""},
    {"mod(5, 0);", 19, 0, ""},
    {"ipart(-2.7);", 0, -2, ""},
    {"fpart(-2.75);", 0, -0.75, ""},
    {"min(3, 1, 2);", 0, 1, ""},
    {"max(3, 1, 2);", 0, 3, ""},
    {"min(4);", 0, 4, ""},
    {"min();", 16, 0, ""},
    {"max(sqrt(-1), 2);", 0, NaN, ""},
    {"max(2, sqrt(-1));", 0, 2, ""},
    {"pow(2, 10);", 0, 1024, ""},
    {"pow(-8, 1/3);", 19, 0, ""},
    {"pow(0, -1);", 19, 0, ""},
    {"pow(10, 400);", 19, 0, ""},
    {"sqrt(16);", 0, 4, ""},
    {"sqrt(-1);", 0, NaN, ""},
    {"sin(1);", 0, std::sin(1.0), ""},
    {"cos(1);", 0, std::cos(1.0), ""},
    {"tan(1);", 0, std::tan(1.0), ""},
    {"sinh(1);", 0, std::sinh(1.0), ""},
    {"sinh(1000);", 19, 0, ""},
    {"cosh(1);", 0, std::cosh(1.0), ""},
    {"cosh(-1000);", 19, 0, ""},
    {"tanh(1);", 0, std::tanh(1.0), ""},
    {"asin(0.5);", 0, std::asin(0.5), ""},
    {"asin(2);", 19, 0, ""},
    {"acos(0.5);", 0, std::acos(0.5), ""},
    {"acos(-1.5);", 19, 0, ""},
    {"atan(1);", 0, std::atan(1.0), ""},
    {"atan2(1, -1);", 0, std::atan2(1.0, -1.0), ""},
    {"log(1000);", 0, 3, ""},
    {"log(0);", 0, -INFINITY, ""},
    {"log(-1);", 0, NaN, ""},
    {"pow10(2);", 0, 100, ""},
    {"pow10(400);", 19, 0, ""},
    {"ln(M_E);", 0, 1, ""},
    {"ln(-1);", 0, NaN, ""},
    {"exp(1);", 0, std::exp(1.0), ""},
    {"exp(1000);", 19, 0, ""},
    {"exp(-1000);", 0, 0, ""},
    {"logn(8, 2);", 0, 3, ""},
    {"logn(8, 1);", 19, 0, ""},
    {"ceil(1.2);", 0, 2, ""},
    {"ceil(-1.2);", 0, -1, ""},
    {"floor(1.8);", 0, 1, ""},
    {"floor(-1.2);", 0, -2, ""},
    {"rand(1);", 16, 0, ""},
    {"random(1);", 16, 0, ""},
    {"randomize(1);", 16, 0, ""},
    {"srand();", 16, 0, ""},
    {"deg(M_PI);", 0, 180, ""},
    {"rad(180);", 0, PI, ""},
    {"recttopolr(3, 4);", 0, 5, ""},
    {"recttopola(0, -1);", 0, 3 * PI / 2, ""},
    {"recttopola(1, 1);", 0, PI / 4, ""},
    {"poltorectx(2, 0);", 0, 2, ""},
    {"poltorecty(2, M_PI_2);", 0, 2, ""},
    {"equal(2, 2);", 0, 1, ""},
    {"equal(2, 3);", 0, 0, ""},
    {"equal(sqrt(-1), sqrt(-1));", 0, 0, ""},
    {"above(3, 2);", 0, 1, ""},
    {"above(sqrt(-1), 2);", 0, 0, ""},
    {"below(2, 3);", 0, 1, ""},
    {"below(sqrt(-1), 2);", 0, 0, ""},
    {"avg(1, 2, 3, 4);", 0, 2.5, ""},
    {"clip(5, 0, 1);", 0, 1, ""},
    {"clip(-5, 0, 1);", 0, 0, ""},
    {"clip(0.5, 0, 1);", 0, 0.5, ""},
    {"clamp(370, 0, 360);", 0, 10, ""},
    {"clamp(-10, 0, 360);", 0, 350, ""},
    {"clamp(5, 1, 1);", 19, 0, ""},
    {"pntchange(0, 10, 100, 200, 5);", 0, 150, ""},
    {"pntchange(1, 1, 0, 1, 0);", 19, 0, ""},
    {"poly(2, 1, 0, 3);", 0, 7, ""},
    {"poly(2, 5);", 0, 5, ""},
    {"poly(1e300, 1, 0);", 14, 0, ""},
    {"poly(pow10(300), 1, 0, 0);", 19, 0, ""},
    {"poly(pow10(300), 1, 0, 0, 1/0);", 20, 0, ""},
    {"poly(2);", 16, 0, ""},
    {"and(1, 2);", 0, 1, ""},
    {"and(1, 0);", 0, 0, ""},
    {"and(sqrt(-1), 1);", 0, 1, ""},
    {"and(0, 1/0);", 20, 0, ""},
    {"or(0, 0);", 0, 0, ""},
    {"or(0, 3);", 0, 1, ""},
    {"not(0);", 0, 1, ""},
    {"not(2);", 0, 0, ""},
    {"not(sqrt(-1));", 0, 0, ""},
    {"many(x = 1, y = 2, 3);", 0, 3, "x=1 y=2"},
    {"many();", 16, 0, ""},
    // Lazy functions
    {"if(0, 1/0, 5);", 0, 5, ""},
    {"if(1, 5, 1/0);", 0, 5, ""},
    {"if(sqrt(-1), 1, 2);", 0, 1, ""},
    {"if(1, x = 1, y = 2);", 0, 1, "x=1 y=0"},
    {"if(1, 2);", 16, 0, ""},
    {"if(1/0, 1, 2);", 20, 0, ""},
    {"select(-1, 10, 20, 30);", 0, 10, ""},
    {"select(0, 10, 20, 30);", 0, 20, ""},
    {"select(2, 10, 20, 30);", 0, 30, ""},
    {"select(2, 10, 20);", 0, 20, ""},
    {"select(-1, a = 1, b = 2, c = 3);", 0, 1, "a=1 b=0 c=0"},
    {"select(sqrt(-1), a = 1, b = 2, c = 3);", 0, NaN, "a=0 b=0 c=0"},
    {"select(1, 2);", 16, 0, ""},
    {"select(1, 2, 3, 4, 5);", 16, 0, ""},
    {"x = 0; for(i = 0, below(i, 3), i = i + 1, x = x + 2);", 0, 6, "x=6 i=3"},
    {"for(i = 0, below(i, 3), i = i + 1, x = i, y = x * 10);", 0, 20, "i=3 x=2 y=20"},
    {"for(i = 5, below(i, 3), i = i + 1, x = 1);", 0, 0, "i=5 x=0"},
    {"for(i = 0, i, i, 1);", 0, 0, "i=0"},
    {"for(i = 0, below(i, 3), i = i + 1);", 16, 0, ""},
    {"for(i = 0, 1, i = i + 1, 1/0);", 20, 0, "i=0"},
    {"for(i = 0, 1, i = i + 1, 0);", 18, 0, "i=1000000"},
    {"for(i = 0, sqrt(-1), i = i + 1, below(i, 2));", 18, 0, ""},
    // Loops whose test is a comparison, and values the step or test may change
    {"for(i = 0, above(2000000, i), i = i + 1, 0);", 18, 0, "i=1000000"},
    {"for(i = 0, equal(i, 0), i = i + 1, 7);", 0, 7, "i=1"},
    {"for(i = 5, above(i, 2), i = i - 1, i * 2);", 0, 6, "i=2"},
    {"for(i = 0, below(sqrt(-1), 1), i = i + 1, 1);", 0, 0, "i=0"},
    {"for(i = 0, below(x = i, 3), i = i + 1, x);", 0, 2, "i=3 x=3"},
    {"x = 9; for(i = 0, below(i, 2), x = i = i + 1, x);", 0, 1, "i=2 x=2"},
    {"x = 1; y = for(i = 0, below(i, 2), i = i + 1, x = x * 3);", 0, 9, "x=9 y=9 i=2"},
    // if and select assigned straight to a variable their branches use
    {"a = 1; a = if(a, (a = 10) + a, 0);", 0, 20, "a=20"},
    {"a = 5; a = select(a - 5, 1, a + 1, 3);", 0, 6, "a=6"},
    {"a = 5; a = select(sqrt(-1), 1, a, 3);", 0, NaN, ""},
    {"a = 2; a = if(0, 1, 1/(a - 2));", 20, 0, "a=2"},
    // Sums and differences of two products
    {"x = 2; y = 3; x * 4 + y * 5;", 0, 23, ""},
    {"x = 2; y = 3; x * 4 - y * 5;", 0, -7, ""},
    {"x = 2; z = x * 4 + (x = 3) * 5;", 0, 23, "x=3 z=23"},
    {"x = 2; z = x * x - (x * 3) * x;", 0, -8, "z=-8"},
    {"min(sqrt(-1), 2);", 0, NaN, ""},
    {"min(2, sqrt(-1));", 0, 2, ""},
};

// Parses expected variables "a=1 !b" and checks them against the list.
void check_vars(const VariableList* vars, const char* spec, const std::string& where) {
    // The spec is split on whitespace, so "a=2 b=-1" gives two items. An empty spec gives none,
    // and then nothing is checked for that row.
    std::istringstream in(spec);
    for (std::string item; in >> item;) {
        // Sentinel value. It is only read after a lookup that returned EXPR_OK, so it can't pass
        // for a stored zero.
        double value = 12345;
        // A leading '!' marks a name that must be absent. The pointer skips the mark, so "!x"
        // looks up "x" and expects EXPR_NOT_FOUND.
        if (item[0] == '!') {
            EXPECT_EQ(valuelist_get(vars, item.c_str() + 1, &value), EXPR_NOT_FOUND)
                << where << " variable " << item;
            continue;
        }
        // The item is split at its first '='. For example, "y=3.141592653589793" gives the name
        // "y" and a value read by stod, which also accepts a sign as in "b=-1".
        size_t eq = item.find('=');
        std::string name = item.substr(0, eq);
        double expected = std::stod(item.substr(eq + 1));
        // An ASSERT in this void helper only returns from check_vars. The calling loop still goes
        // on to the next row.
        ASSERT_EQ(valuelist_get(vars, name.c_str(), &value), EXPR_OK) << where << " " << name;
        EXPECT_DOUBLE_EQ(value, expected) << where << " variable " << name;
    }
}

// The parameter chooses the evaluator. true runs the compiled program; false switches the object
// to the tree walk before its first evaluation.
class LanguageTable : public ::testing::TestWithParam<bool> {};

TEST_P(LanguageTable, EveryRowGivesItsCodeValueAndVariables) {
    // Both instantiations walk the same rows, so any row that fails in only one of them shows
    // where the two evaluators differ.
    const bool compiled = GetParam();
    for (const Row& row : rows) {
        std::string where = std::string("text '") + row.text + "'";
        // A fresh formula for each row keeps variables, and the parsed state, from leaking into
        // the next row.
        TestFormula f;
        // Only a successful parse goes on to evaluation. The code compared below is therefore the
        // parse error or the run's code, whichever ends the attempt.
        int code = f.parse(row.text);
        if (code == EXPR_OK) {
            // This must happen after parsing and before the first expr_eval, or the compiled
            // program would already have run.
            if (!compiled) tree_walk_only(f.object);
            code = expr_eval(f.object, &f.result);
        }
        EXPECT_EQ(code, row.code) << where;
        // On a wrong code, the value and variable checks are skipped so one mismatch doesn't
        // cascade into unrelated failures.
        if (code != row.code) continue;
        if (row.code == EXPR_OK) {
            if (std::isnan(row.value)) {
                EXPECT_TRUE(std::isnan(f.result)) << where << " gives " << f.result;
            } else {
                EXPECT_DOUBLE_EQ(f.result, row.value) << where;
            }
        }
        // Variables are checked on error rows too. For "x = 1; y = 1/0; z = 2;", parsing created
        // all three names at 0, and evaluation stopped at the division after storing x=1. So y and
        // z stay 0.
        check_vars(f.variables, row.vars, where);
    }
}

// The suite runs twice, with the names suffixed "compiled" and "tree_walk".
INSTANTIATE_TEST_SUITE_P(Evaluators, LanguageTable, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "compiled" : "tree_walk"; });

// Parsing alone creates every name the text mentions, including names inside untaken if branches.
// A name that already exists keeps its value.
TEST(Language, EveryNameInAParsedTextExistsAfterward) {
    TestFormula f;
    // The variable is stored before parsing, to show that parsing does not reset it to 0.
    ASSERT_EQ(valuelist_set(f.variables, "old", 7), EXPR_OK);
    ASSERT_EQ(f.parse("a = b + old * c; d = if(e, f, g);"), EXPR_OK);
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g"}) {
        double v = -1;
        EXPECT_EQ(valuelist_get(f.variables, name, &v), EXPR_OK) << name;
        EXPECT_EQ(v, 0) << name;
    }
    double old = 0;
    valuelist_get(f.variables, "old", &old);
    EXPECT_EQ(old, 7);
}

// Variables are read through their slots at evaluation time, but a constant's value is copied into
// the tree when parsing. With x=10 the result is 20+PI, even though M_PI is set to 0 before the
// evaluation.
TEST(Language, VariablesAreLiveAndConstantsAreFoldedAtParseTime) {
    TestFormula f;
    ASSERT_EQ(f.parse("y = x * 2 + M_PI;"), EXPR_OK);
    double* x = nullptr;
    // The slot is the address of the stored double. Writing through it is seen by the next
    // evaluation with no further call.
    ASSERT_EQ(valuelist_slot(f.variables, "x", &x), EXPR_OK);
    *x = 10;
    ASSERT_EQ(valuelist_set(f.constants, "M_PI", 0), EXPR_OK);  // too late for this tree
    ASSERT_EQ(expr_eval(f.object, &f.result), EXPR_OK);
    EXPECT_DOUBLE_EQ(f.result, 20 + PI);
    *x = 1;
    ASSERT_EQ(expr_eval(f.object, &f.result), EXPR_OK);
    EXPECT_DOUBLE_EQ(f.result, 2 + PI);
}

// Parsing creates n at 0 and each evaluation adds 1. After three runs the result, which is the
// value of the last statement, is 3.
TEST(Language, VariablesKeepTheirValuesBetweenEvaluations) {
    TestFormula f;
    ASSERT_EQ(f.parse("n = n + 1;"), EXPR_OK);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(expr_eval(f.object, &f.result), EXPR_OK);
    EXPECT_EQ(f.result, 3);
}

// The engine's values go through slots bound on the first frame; a holder
// compiled again binds afresh (its old list is gone), and a formula that never
// names an engine variable still sees it created.
TEST(Language, EngineValuesReachTheFormulaAcrossFramesAndRecompiles) {
    // The frame array follows the order of expr_engine_var_names: index 0 is t, 1 tend, 2 beat, 3
    // fps, then two viewport sizes and two render-target sizes.
    ExpressionHolder h;
    double frame[EXPR_ENGINE_VAR_COUNT] = {3, 10, 0.5, 60, 640, 480, 512, 512};
    h.text = "v=t*2+beat;";
    ASSERT_EQ(expr_holder_compile(&h, nullptr), EXPR_OK);
    for (double t : {3.0, 4.0, 5.0}) {
        frame[0] = t;
        // The frame is copied in before each evaluation. For t=3 the result is 3*2+0.5=6.5.
        expr_holder_set_engine(&h, frame);
        ASSERT_EQ(expr_holder_eval(&h), EXPR_OK);
        EXPECT_EQ(h.result, t * 2 + 0.5);
    }
    h.text = "v=tend+rttHeight;";
    // Recompiling drops the old variable list, so the engine values must be bound again before
    // evaluating.
    ASSERT_EQ(expr_holder_compile(&h, nullptr), EXPR_OK);
    frame[1] = 20;
    expr_holder_set_engine(&h, frame);
    // Setting the engine values a second time is harmless: the result still uses the same frame.
    expr_holder_set_engine(&h, frame);
    ASSERT_EQ(expr_holder_eval(&h), EXPR_OK);
    // tend is now 20 and rttHeight is frame[7], 512, so 20+512=532.
    EXPECT_EQ(h.result, 532);
    double fps = 0;
    // fps is created and filled even though this formula never names it.
    EXPECT_EQ(valuelist_get(h.variables, "fps", &fps), EXPR_OK);
    EXPECT_EQ(fps, 60);
}

// A routine receives count value arguments and ref_count variable addresses. swap takes no values
// and exactly two references, and it returns the old value of the first one.
TEST(Language, ReferenceArgumentsReachARoutineAsVariableAddresses) {
    // A routine of the host's own: swap(&a, &b) exchanges two variables.
    auto swap = [](const ExpressionObject*, const ExpressionNode*, int count, double* const* refs,
                   int ref_count, double* result) {
        // Routines check their own counts as well, because they can be called directly, as the
        // RoutinesRecheckTheirCounts test does.
        if (count != 0 || ref_count != 2) return int(EXPR_ARG_COUNT);
        double t = *refs[0];
        *refs[0] = *refs[1];
        *refs[1] = t;
        *result = t;
        return int(EXPR_OK);
    };
    TestFormula f;
    // The four numbers are the minimum and maximum value arguments, then the minimum and maximum
    // references. That is the same order funclist_find reports them in.
    ASSERT_EQ(funclist_add(f.functions, "swap", swap, 0, 0, 2, 2), EXPR_OK);
    EXPECT_EQ(f.parse("a = 1; b = 2; swap(&a, &b);"), EXPR_OK);
    ASSERT_EQ(expr_eval(f.object, &f.result), EXPR_OK);
    // After the swap, a and b have exchanged their values 1 and 2.
    check_vars(f.variables, "a=2 b=1", "swap");
    // Too few or too many references, or a value argument among them, are rejected at parse time
    // with EXPR_ARG_COUNT.
    for (const char* text : {"swap(&a);", "swap(&a, &b, &c);", "swap(&a, 1, &b);"}) {
        // Each text gets its own formula and its own swap registration, because an object whose
        // parse failed cannot be parsed again.
        TestFormula g;
        funclist_add(g.functions, "swap", swap, 0, 0, 2, 2);
        EXPECT_EQ(g.parse(text), EXPR_ARG_COUNT) << text;
    }
    for (const char* text : {"swap(&a, &1);", "swap(&a, &);", "swap(&a, &b+1);"}) {
        TestFormula g;
        funclist_add(g.functions, "swap", swap, 0, 0, 2, 2);
        EXPECT_EQ(g.parse(text), EXPR_NO_MEMORY) << text;  // a name that cannot be stored
    }
    TestFormula g;
    EXPECT_EQ(g.parse("max(1, 2&x);"), EXPR_SYNTAX);  // '&' not right after '(' or ','
    TestFormula h;
    funclist_add(h.functions, "swap", swap, 0, 0, 2, 2);
    EXPECT_EQ(h.parse("swap(a&, &b);"), EXPR_ARG_COUNT);  // counted before parsed
}

TEST(Language, RoutinesRecheckTheirCounts) {
    TestFormula f;
    ASSERT_EQ(f.parse("1;"), EXPR_OK);
    double r = 0;
    // The root's first argument is the node of the statement "1;", which is used here as a
    // ready-made node to hand to the routines.
    const ExpressionNode* one = &f.object->root->args[0];
    // For each routine, a call with one argument over its maximum must fail. If the routine has no
    // upper limit (max below 0), zero arguments are passed instead. If the minimum is above zero,
    // a call with one argument too few must fail as well.
    for (const char* name : {"sin", "pow", "if", "select", "for", "min", "rand"}) {
        ExprRoutine routine = nullptr;
        int min = 0, max = 0;
        // Null out-pointers are accepted for the reference limits that are not needed here.
        ASSERT_EQ(funclist_find(f.functions, name, &routine, &min, &max, nullptr, nullptr), 0);
        EXPECT_EQ(routine(f.object, one, max < 0 ? 0 : max + 1, nullptr, 0, &r), EXPR_ARG_COUNT)
            << name;
        if (min > 0) {
            EXPECT_EQ(routine(f.object, one, min - 1, nullptr, 0, &r), EXPR_ARG_COUNT) << name;
        }
    }
    // An addition given one argument is rejected, while negation accepts it. Given the node
    // holding 1, negation yields -1.
    EXPECT_EQ(expr_op_add(f.object, one, 1, nullptr, 0, &r), EXPR_ARG_COUNT);
    EXPECT_EQ(expr_op_negate(f.object, one, 1, nullptr, 0, &r), EXPR_OK);
    EXPECT_EQ(r, -1);
}

// ---------------------------------------------------------------------------
// Lists
// ---------------------------------------------------------------------------

TEST(Lists, NamesAreExactAndCaseSensitive) {
    // exprlist_create serves every list kind; the pointer type chosen here selects a variable
    // list.
    VariableList* list = nullptr;
    ASSERT_EQ(exprlist_create(&list), EXPR_OK);
    EXPECT_EQ(valuelist_set(list, "x", 1), EXPR_OK);
    // Case matters: "x" and "X" are two separate entries.
    EXPECT_EQ(valuelist_set(list, "X", 2), EXPR_OK);
    EXPECT_EQ(valuelist_set(list, "x1", 3), EXPR_OK);
    double v = 0;
    EXPECT_EQ(valuelist_get(list, "x", &v), EXPR_OK);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(valuelist_get(list, "X", &v), EXPR_OK);
    EXPECT_EQ(v, 2);
    v = 99;
    // Names are matched exactly, so a trailing space or an empty name finds nothing, and a failed
    // lookup leaves the output untouched.
    EXPECT_EQ(valuelist_get(list, "x ", &v), EXPR_NOT_FOUND);
    EXPECT_EQ(valuelist_get(list, "", &v), EXPR_NOT_FOUND);
    EXPECT_EQ(v, 99);  // left unchanged
    // Setting an existing name replaces its value instead of adding a second entry.
    EXPECT_EQ(valuelist_set(list, "x", 5), EXPR_OK);  // overwrite
    EXPECT_EQ(valuelist_get(list, "x", &v), EXPR_OK);
    EXPECT_EQ(v, 5);
    exprlist_free(list);
}

TEST(Lists, OnlyValidNamesAreStored) {
    VariableList* list = nullptr;
    ASSERT_EQ(exprlist_create(&list), EXPR_OK);
    // A name of exactly EXPR_NAME_MAX characters is stored. The loop below rejects one character
    // more, as well as empty names, a leading digit, punctuation, a space and non-ASCII bytes.
    const std::string longest(EXPR_NAME_MAX, 'a');
    EXPECT_EQ(valuelist_set(list, longest.c_str(), 1), EXPR_OK);
    for (std::string bad : {std::string(), std::string("1a"), std::string("a-b"),
                            std::string("a b"), std::string("\xc3\xa9"),
                            std::string(EXPR_NAME_MAX + 1, 'a')})
        EXPECT_EQ(valuelist_set(list, bad.c_str(), 1), EXPR_NO_MEMORY) << bad;
    // A null list or null name gives EXPR_MISSING, which differs from the code for an invalid
    // name.
    EXPECT_EQ(valuelist_set(nullptr, "a", 1), EXPR_MISSING);
    EXPECT_EQ(valuelist_set(list, nullptr, 1), EXPR_MISSING);
    // The pointer is preset to a non-null value so the test can see that a failed lookup clears it
    // to null.
    double* slot = reinterpret_cast<double*>(1);
    EXPECT_EQ(valuelist_slot(list, "nothing", &slot), EXPR_NOT_FOUND);
    EXPECT_EQ(slot, nullptr);
    exprlist_free(list);
}

TEST(Lists, ValueAddressesStayValidAsTheListGrows) {
    VariableList* list = nullptr;
    ASSERT_EQ(exprlist_create(&list), EXPR_OK);
    valuelist_set(list, "first", 1);
    double* first = nullptr;
    ASSERT_EQ(valuelist_slot(list, "first", &first), EXPR_OK);
    // 5000 insertions force the list to grow well past its first capacity.
    for (int i = 0; i < 5000; ++i) valuelist_set(list, ("v" + std::to_string(i)).c_str(), i);
    double* again = nullptr;
    ASSERT_EQ(valuelist_slot(list, "first", &again), EXPR_OK);
    // The slot has the same address after the growth, so slots bound earlier by a parsed formula
    // stay valid while new variables are added.
    EXPECT_EQ(first, again);
    *first = 42;
    double v = 0;
    valuelist_get(list, "first", &v);
    EXPECT_EQ(v, 42);
    valuelist_get(list, "v4999", &v);
    EXPECT_EQ(v, 4999);
    exprlist_free(list);
}

TEST(Lists, FunctionsAreAddedReplacedAndFound) {
    FunctionList* list = nullptr;
    ASSERT_EQ(exprlist_create(&list), EXPR_OK);
    ASSERT_EQ(funclist_add_builtins(list), EXPR_OK);
    // Adding the builtins to an empty list gives exactly EXPR_BUILTIN_COUNT entries.
    EXPECT_EQ(list->count, uint32_t(EXPR_BUILTIN_COUNT));
    ExprRoutine r = nullptr;
    int min = 0, max = 0, rmin = 9, rmax = 9;
    // select takes three or four value arguments and no references.
    ASSERT_EQ(funclist_find(list, "select", &r, &min, &max, &rmin, &rmax), EXPR_OK);
    EXPECT_EQ(min, 3);
    EXPECT_EQ(max, 4);
    EXPECT_EQ(rmin, 0);
    EXPECT_EQ(rmax, 0);
    ASSERT_EQ(funclist_find(list, "for", nullptr, &min, &max, nullptr, nullptr), EXPR_OK);
    // A maximum of -1 means for has no upper limit on its arguments, so it can take several body
    // expressions.
    EXPECT_EQ(min, 4);
    EXPECT_EQ(max, -1);
    EXPECT_EQ(funclist_find(list, "", &r, &min, &max, &rmin, &rmax), EXPR_NOT_FOUND);
    // Function names are case sensitive like variables: "SIN" is not found.
    EXPECT_EQ(funclist_find(list, "SIN", &r, &min, &max, &rmin, &rmax), EXPR_NOT_FOUND);
    EXPECT_EQ(funclist_find(nullptr, "sin", &r, &min, &max, &rmin, &rmax), EXPR_MISSING);
    ExprRoutine sin_routine = nullptr;
    funclist_find(list, "sin", &sin_routine, nullptr, nullptr, nullptr, nullptr);
    // Adding a name that already exists replaces its routine and limits but keeps the count
    // unchanged.
    ASSERT_EQ(funclist_add(list, "sin", r, 1, 2, 0, 0), EXPR_OK);  // replace
    funclist_find(list, "sin", &r, &min, &max, nullptr, nullptr);
    EXPECT_NE(r, sin_routine);
    EXPECT_EQ(max, 2);
    EXPECT_EQ(list->count, uint32_t(EXPR_BUILTIN_COUNT));
    // Function names are checked like variable names and rejected with the same code.
    EXPECT_EQ(funclist_add(list, "bad name", r, 0, 0, 0, 0), EXPR_NO_MEMORY);
    EXPECT_EQ(funclist_add_builtins(nullptr), EXPR_MISSING);
    exprlist_free(list);
}

TEST(Lists, DefaultConstantsHaveTheirExactValues) {
    ConstantList* list = nullptr;
    ASSERT_EQ(exprlist_create(&list), EXPR_OK);
    ASSERT_EQ(constlist_add_defaults(list), EXPR_OK);
    // The default constants fill the list with exactly EXPR_CONSTANT_COUNT entries.
    EXPECT_EQ(list->count, uint32_t(EXPR_CONSTANT_COUNT));
    const struct {
        const char* name;
        double value;
    } expected[] = {
        {"M_E", M_E},           {"M_LOG2E", M_LOG2E},   {"M_LOG10E", M_LOG10E},
        {"M_LN2", M_LN2},       {"M_LN10", M_LN10},     {"M_PI", M_PI},
        {"M_PI_2", M_PI_2},     {"M_PI_4", M_PI_4},     {"M_1_PI", M_1_PI},
        {"M_2_PI", M_2_PI},     {"M_1_SQRTPI", 0.56418958354776},
        {"M_2_SQRTPI", M_2_SQRTPI}, {"M_SQRT2", M_SQRT2}, {"M_1_SQRT2", M_SQRT1_2},
    };
    // Each value is compared exactly, not within a tolerance. Most come from the <cmath> macros;
    // the list's name M_1_SQRT2 is checked against M_SQRT1_2.
    for (const auto& c : expected) {
        double v = 0;
        ASSERT_EQ(valuelist_get(list, c.name, &v), EXPR_OK) << c.name;
        EXPECT_EQ(v, c.value) << c.name;
    }
    // The literal in the table differs from the longer one, so the exact comparison above pins the
    // shorter value the list stores.
    EXPECT_NE(0.56418958354776, 0.5641895835477563);
    EXPECT_EQ(constlist_add_defaults(nullptr), EXPR_MISSING);
    exprlist_free(list);
}

// ---------------------------------------------------------------------------
// Object life cycle
// ---------------------------------------------------------------------------

TEST(Objects, ParseOnceEvaluateOnlyWhenParsed) {
    // An object moves from unparsed to parsed, or to failed. Only a parsed object evaluates, and a
    // second parse is refused whichever of those two states it is in.
    TestFormula f;
    double r = 0;
    EXPECT_EQ(expr_eval(f.object, &r), EXPR_NOT_PARSED);
    ASSERT_EQ(f.parse("x = 1;"), EXPR_OK);
    EXPECT_EQ(expr_parse(f.object, "x = 2;"), EXPR_ALREADY_PARSED);
    // A null result pointer, object or node gives EXPR_MISSING instead of evaluating.
    EXPECT_EQ(expr_eval(f.object, nullptr), EXPR_MISSING);
    EXPECT_EQ(expr_eval(nullptr, &r), EXPR_MISSING);
    EXPECT_EQ(expr_eval_node(f.object, nullptr, &r), EXPR_MISSING);

    TestFormula g;
    EXPECT_EQ(g.parse("x = ;"), EXPR_SYNTAX);
    // After a failed parse, another parse gets EXPR_PARSE_FAILED, not EXPR_ALREADY_PARSED.
    EXPECT_EQ(expr_parse(g.object, "x = 2;"), EXPR_PARSE_FAILED);
    EXPECT_EQ(expr_eval(g.object, &r), EXPR_NOT_PARSED);

    TestFormula h;
    EXPECT_EQ(expr_parse(h.object, nullptr), EXPR_MISSING);
    EXPECT_EQ(expr_parse(nullptr, "1;"), EXPR_MISSING);
    EXPECT_EQ(expr_create(nullptr, nullptr, nullptr, nullptr), EXPR_MISSING);
    // Freeing a null object is accepted and returns EXPR_OK.
    EXPECT_EQ(expr_free(nullptr), EXPR_OK);
}

TEST(Objects, WithoutVariableListOnlyConstantTextsParse) {
    FunctionList* functions = nullptr;
    ConstantList* constants = nullptr;
    exprlist_create(&functions);
    exprlist_create(&constants);
    funclist_add_builtins(functions);
    constlist_add_defaults(constants);
    // Without a variable list, any text that names a variable fails with EXPR_NO_VARIABLES.
    // Reading x fails as well as assigning it.
    for (const char* text : {"x;", "x = 1;", "y = 2 * 3;"}) {
        ExpressionObject* o = nullptr;
        ASSERT_EQ(expr_create(&o, functions, nullptr, constants), EXPR_OK);
        EXPECT_EQ(expr_parse(o, text), EXPR_NO_VARIABLES) << text;
        expr_free(o);
    }
    ExpressionObject* o = nullptr;
    expr_create(&o, functions, nullptr, constants);
    // Constants and builtins still work: sin(M_PI_2)*2 gives 2.
    ASSERT_EQ(expr_parse(o, "sin(M_PI_2) * 2;"), EXPR_OK);
    double r = 0;
    EXPECT_EQ(expr_eval(o, &r), EXPR_OK);
    EXPECT_EQ(r, 2);
    expr_free(o);
    // Without functions every call is unknown.
    expr_create(&o, nullptr, nullptr, constants);
    EXPECT_EQ(expr_parse(o, "sin(1);"), EXPR_NO_FUNCTION);
    expr_free(o);
    // The lists are freed here, after every object that used them has been freed.
    exprlist_free(functions);
    exprlist_free(constants);
}

TEST(Objects, ANodeOfNoKnownKindIsAnInternalError) {
    TestFormula f;
    ASSERT_EQ(f.parse("1;"), EXPR_OK);
    ExpressionNode odd;
    // A kind value outside the known kinds makes the evaluator answer EXPR_INTERNAL.
    odd.kind = 9;
    double r = 0;
    EXPECT_EQ(expr_eval_node(f.object, &odd, &r), EXPR_INTERNAL);
    ExpressionNode call;
    call.kind = EXPR_NODE_CALL;
    call.routine = nullptr;
    // A call node without a routine is also reported as EXPR_INTERNAL.
    EXPECT_EQ(expr_eval_node(f.object, &call, &r), EXPR_INTERNAL);
}

// ---------------------------------------------------------------------------
// Random generator
// ---------------------------------------------------------------------------

TEST(Random, SequenceFromStateOneAndAfterSrand) {
    // The generator state is global, so it is seeded first to make the sequence fixed. The first
    // draw from state 1 is 41, and 41/32768 gives the expected a.
    expr_rand_seed(1);
    TestFormula f;
    ASSERT_EQ(f.parse("a = rand(); srand(1); b = rand(); c = random(10, 20);"), EXPR_OK);
    ASSERT_EQ(expr_eval(f.object, &f.result), EXPR_OK);
    check_vars(f.variables, "a=0.001251220703125 b=0.266632080078125", "rand");
    double c = 0;
    valuelist_get(f.variables, "c", &c);
    // The second draw after srand(1), scaled onto 10..20.
    expr_rand_seed(32767);
    expr_rand_next();
    // random scales its draw by dividing by 32767, while rand divides by 32768.
    EXPECT_DOUBLE_EQ(c, 10 + expr_rand_next() / 32767.0 * 10);
}

TEST(Random, DrawsFollowTheLinearCongruence) {
    expr_rand_seed(12345);
    uint32_t state = 12345;
    for (int i = 0; i < 1000; ++i) {
        // uint32_t arithmetic wraps modulo 2^32, which is the state update the generator must
        // match. Each draw is bits 16 to 30, in 0..32767.
        state = state * 214013u + 2531011u;
        ASSERT_EQ(expr_rand_next(), int((state >> 16) & 0x7fff));
    }
}

TEST(Random, SrandTakesLowBitsAndSurvivesAnyValue) {
    TestFormula f;
    ASSERT_EQ(f.parse("srand(x); r = rand();"), EXPR_OK);
    double* x = nullptr;
    valuelist_slot(f.variables, "x", &x);
    // Negative, huge, NaN, infinite and fractional seeds are all accepted without an error, and
    // the next rand stays in [0, 1).
    for (double v : {-1.0, 1e30, NaN, double(INFINITY), 0.5}) {
        *x = v;
        EXPECT_EQ(expr_eval(f.object, &f.result), EXPR_OK) << v;
        EXPECT_GE(f.result, 0);
        EXPECT_LT(f.result, 1);
    }
    *x = -1;  // state = low 32 bits of -32767
    ASSERT_EQ(expr_eval(f.object, &f.result), EXPR_OK);
    // For x=-1, the first draw is rebuilt from that state, then divided by 32768 as rand does.
    uint32_t state = uint32_t(-32767) * 214013u + 2531011u;
    EXPECT_EQ(f.result, ((state >> 16) & 0x7fff) / 32768.0);
}

TEST(Random, RandomizeReseedsAndGivesZero) {
    expr_rand_seed(1);
    TestFormula f;
    ASSERT_EQ(f.parse("randomize();"), EXPR_OK);
    ASSERT_EQ(expr_eval(f.object, &f.result), EXPR_OK);
    EXPECT_EQ(f.result, 0);
    // randomize returns 0 and reseeds, so the next draw is no longer 41, the first draw from state
    // 1.
    EXPECT_NE(expr_rand_next(), 41);  // not the sequence of state 1 any more
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Compiled programs against the tree walk on random well-formed formulas
// ---------------------------------------------------------------------------

struct FormulaGenerator {
    // Seeded by the test, so the same formulas come out on every run.
    std::mt19937 rng;
    // Picks a number in 0..n-1.
    int pick(int n) { return int(rng() % unsigned(n)); }

    std::string leaf() {
        // Leaves include i so formulas can read the loop variable outside loops too.
        const char* leaves[] = {"0", "1", "2", "3", ".5", "a", "b", "c", "i"};
        return leaves[pick(9)];
    }
    // Builds count comma-separated subexpressions, each one level shallower.
    std::string args(int depth, int count) {
        std::string s;
        for (int k = 0; k < count; ++k) s += (k ? ", " : "") + expr(depth - 1);
        return s;
    }
    std::string expr(int depth) {
        if (depth <= 0) return leaf();
        const char* vars[] = {"a", "b", "c"};
        const char* ops[] = {"+", "-", "*", "/"};
        // Cases 0 to 13. Binary operators have two cases, so they come up twice as often. Case 13
        // falls to default and makes a for loop.
        switch (pick(14)) {
        case 0: return leaf();
        case 1:
        case 2: return "(" + expr(depth - 1) + " " + ops[pick(4)] + " " + expr(depth - 1) + ")";
        case 3: return std::string("(") + vars[pick(3)] + " = " + expr(depth - 1) + ")";
        case 4: return "-(" + expr(depth - 1) + ")";
        case 5: return (pick(2) ? "min(" : "max(") + args(depth, 1 + pick(3)) + ")";
        case 6: return (pick(2) ? "clip(" : "clamp(") + args(depth, 3) + ")";
        case 7: return "if(" + args(depth, 3) + ")";
        case 8: return "select(" + args(depth, 3 + pick(2)) + ")";
        case 9: return (pick(2) ? "below(" : "equal(") + args(depth, 2) + ")";
        case 10: return "many(" + args(depth, 1 + pick(3)) + ")";
        case 11: return (pick(2) ? "sin(" : "sqrt(") + expr(depth - 1) + ")";
        case 12: return "pow(" + args(depth, 2) + ")";
        default:
            // The loop bound is a constant from 0 to 3, so generated loops end long before the
            // loop limit.
            return "for(i = 0, below(i, " + std::to_string(pick(4)) + "), i = i + 1, " +
                   args(depth, 1 + pick(2)) + ")";
        }
    }
    std::string text() {
        std::string t;
        // One to three statements, each at depth 3, half of them assigned to a.
        for (int n = 1 + pick(3); n > 0; --n) t += (pick(2) ? "a = " : "") + expr(3) + "; ";
        return t;
    }
};

// Two NaNs count as the same here, since NaN never equals itself.
bool same(double x, double y) { return (std::isnan(x) && std::isnan(y)) || x == y; }

TEST(Programs, AgreeWithTheTreeWalkOnRandomFormulas) {
    FormulaGenerator gen{std::mt19937(4242)};
    int parsed = 0;
    // The two evaluators must agree on the code, the result and every variable, for each text.
    for (int n = 0; n < 4000; ++n) {
        const std::string text = gen.text();
        TestFormula compiled, walked;
        int code = compiled.parse(text.c_str());
        ASSERT_EQ(walked.parse(text.c_str()), code) << text;
        if (code == EXPR_BAD_TOKEN) continue;  // an argument over 255 characters
        ASSERT_EQ(code, EXPR_OK) << text;
        parsed++;
        tree_walk_only(walked.object);
        for (const char* v : {"a", "b", "c"}) {
            // Every formula starts from the same inputs in both copies. The inputs run through
            // -3..3, so for n=10 they are 0.
            valuelist_set(compiled.variables, v, n % 7 - 3);
            valuelist_set(walked.variables, v, n % 7 - 3);
        }
        // Twice: the second run starts from what the first left.
        for (int run = 0; run < 2; ++run) {
            int code1 = expr_eval(compiled.object, &compiled.result);
            int code2 = expr_eval(walked.object, &walked.result);
            ASSERT_EQ(code1, code2) << text;
            if (code1 == EXPR_OK) {
                // Results are compared only on success; after an error, only the codes and
                // variables are.
                ASSERT_TRUE(same(compiled.result, walked.result)) << text;
            }
            // i is compared too, because loops and leaf reads can change it.
            for (const char* v : {"a", "b", "c", "i"}) {
                double x = 0, y = 0;
                valuelist_get(compiled.variables, v, &x);
                valuelist_get(walked.variables, v, &y);
                ASSERT_TRUE(same(x, y)) << text << " variable " << v << ": " << x << " vs " << y;
            }
        }
    }
    // Guards against a generator that mostly makes texts that fail to parse.
    EXPECT_GT(parsed, 3000);
}

// The formulas sections evaluate most (the benchmark's table) and the
// oscillator shapes the compiler folds into one instruction give the tree
// walk's values bit for bit, over inputs that include zeros, huge values,
// infinities and NaN.
TEST(Programs, TheWorkloadFormulasAgreeBitForBitWithTheTreeWalk) {
    const char* texts[] = {
        "u=(x+1)/2+0.02*sin(t*3+r*10); v=(y+1)/2+0.02*cos(t*2+p*8);",
        "red=0.5+0.5*sin(r*6-t*2); green=0.5+0.5*sin(p*3+t); blue=1-r*0.5; alpha=clip(1.5-r,0,1);",
        "x=x0*(1+0.05*sin(t+n0*0.01)); y=y0+0.1*sin(x0*4+t*3)*cos(z0*4+t*2); z=z0; u=u0+t*0.1; v=v0;",
        "red=1-age/3; green=0.5+0.5*sin(age*4+n); blue=beat; alpha=1-age/3; x=px0+sin(age+n)*age; y=py0+age*2; "
        "z=pz0+cos(age+n)*age; size=0.2+0.1*beat; life=3-age;",
        "tx=sin(t)*3; ty=0; tz=cos(t)*3; rx=t*30; ry=t*45; rz=0; sx=1; sy=1; sz=1;",
        "v1=0.5+0.5*sin(t*4);",
        "acc=0; for(i=0,below(i,10),i=i+1,acc=acc+i*x);",
        "k=clip(t/4,0,1); red=if(below(k,0.5),pow(k*2,2.2),1-pow((1-k)*2,2.2)*0.5); "
        "green=select(sin(t*3+n),0.25,0.5,0.75); blue=clamp(t*90+n*10,0,360)/360; alpha=min(max(beat*1.5,0.2),1);",
        "v1=sin(t*4)*0.5+0.5; v2=0.5+cos(x*t)*y; v3=y*cos(t*x)+x; v4=t+x*sin(x*x); v5=sin(t*x)*sin(x*t);",
        "v1=(t=t*2)+t*sin(t*t); v2=x*sin(t*(x=x+1))+x;",
    };
    // Every variable the texts read or assign, so each is given an input and compared afterward.
    const char* names[] = {"t", "x", "y", "r", "p", "n", "n0", "x0", "y0", "z0", "u0", "v0", "age", "px0", "py0",
                           "pz0", "beat", "i", "acc", "k", "red", "green", "blue", "alpha", "u", "v", "z",
                           "size", "life", "tx", "tz", "rx", "ry", "v1", "v2", "v3", "v4", "v5"};
    const double inputs[] = {0.0, -0.0, 1.25, -3.5, 1e300, -1e-300, INFINITY, -INFINITY, NAN, 0.1, 7.0};
    // Bits are compared with memcmp, so 0.0 and -0.0 count as different. NaNs match whatever their
    // bits.
    auto bits_equal = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, 8) == 0; };
    for (const char* text : texts) {
        TestFormula compiled, walked;
        ASSERT_EQ(compiled.parse(text), EXPR_OK) << text;
        ASSERT_EQ(walked.parse(text), EXPR_OK) << text;
        tree_walk_only(walked.object);
        // For this text the compiler folds the whole statement into one instruction, followed by
        // the end marker.
        if (std::strcmp(text, "v1=0.5+0.5*sin(t*4);") == 0) {
            // One instruction and the end.
            const ExprInstr* code = compiled.object->root->program->begin;
            EXPECT_EQ(code[0].op, EXPR_OP_SIN_AFFINE);
            EXPECT_EQ(code[1].op, EXPR_OP_END);
        }
        // k runs over 121 combinations. Name v gets input (k + v*(k/11+1)) % 11: for k=0 the names
        // take inputs 0, 1, 2, and so on; for k=11 the stride becomes 2.
        for (size_t k = 0; k < std::size(inputs) * std::size(inputs); ++k) {
            // Each name its own input, so that operands differ.
            for (size_t v = 0; v < std::size(names); ++v) {
                const double value = inputs[(k + v * (k / std::size(inputs) + 1)) % std::size(inputs)];
                valuelist_set(compiled.variables, names[v], value);
                valuelist_set(walked.variables, names[v], value);
            }
            const int code = expr_eval(compiled.object, &compiled.result);
            // The codes must match before the results are compared, since a result is only
            // meaningful on success.
            ASSERT_EQ(code, expr_eval(walked.object, &walked.result)) << text;
            if (code == EXPR_OK) {
                ASSERT_TRUE(bits_equal(compiled.result, walked.result)) << text;
            }
            // Every name is compared, because statements that ran before an error have already
            // stored their values.
            for (const char* v : names) {
                double a = 0, b = 0;
                valuelist_get(compiled.variables, v, &a);
                valuelist_get(walked.variables, v, &b);
                ASSERT_TRUE(bits_equal(a, b)) << text << " variable " << v << ": " << a << " vs " << b;
            }
        }
    }
}

}  // namespace
