// Bad formula text never crashes, hangs or reads outside the text: long
// tokens, deep nesting, unbalanced comments and random bytes all end in a
// result or a code. Evaluation allocates nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <set>
#include <string>

#include "expr_test_util.h"

// The replaced operators pair malloc with free themselves.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Counts allocations while armed, to show that evaluation makes none.
static std::atomic<bool> count_allocations{false};
// Reset to zero just before counting is armed, so it holds only the allocations made while armed;
// atomic, so an allocation on any thread is counted.
static std::atomic<long> allocations{0};

// Replaces the global allocator for the whole test binary, but counts only while count_allocations
// is set. A request for zero bytes asks malloc for one, so each call still gets its own non-null
// pointer, and a failed malloc throws std::bad_alloc.
void* operator new(size_t size) {
    if (count_allocations) allocations++;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Forwards to the single-object form, so an array allocation is counted exactly once.
void* operator new[](size_t size) { return operator new(size); }
// The nothrow form counts the same way but returns null on failure instead of throwing.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    if (count_allocations) allocations++;
    return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
// Every replaced new takes its memory from malloc, so each delete form hands it back with free;
// the sized forms ignore the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

// Builds n copies of s; reserving first means long inputs such as 100000 parentheses grow the
// string only once.
std::string repeat(const std::string& s, int n) {
    std::string out;
    out.reserve(s.size() * n);
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Parses and, when that works, evaluates; returns the first non-zero code.
int run(const std::string& text, double* result = nullptr) {
    // A fresh formula for each run, so no variable made by one text is visible to the next.
    TestFormula f;
    int code = f.parse(text.c_str());
    // Evaluation happens only after a clean parse, so a parse code is returned as it is.
    if (code == EXPR_OK) code = expr_eval(f.object, &f.result);
    // Copied even on failure; after a failed parse it is still the 0.0 the formula started with.
    if (result) *result = f.result;
    return code;
}

TEST(BadInput, LongTokensAreRefused) {
    const std::string longest(EXPR_NAME_MAX, 'n');
    double r = 0;
    EXPECT_EQ(run(longest + " = 2; " + longest + " * 3;", &r), EXPR_OK);
    EXPECT_EQ(r, 6);
    // One character over EXPR_NAME_MAX is refused, while a name of exactly that length was just
    // accepted.
    EXPECT_EQ(run(std::string(EXPR_NAME_MAX + 1, 'n') + ";"), EXPR_BAD_TOKEN);
    EXPECT_EQ(run(std::string(100000, 'n') + " = 1;"), EXPR_BAD_TOKEN);
    // Three hundred digits are refused but two hundred are not: 200 nines is 1e200 - 1, which
    // rounds to 1e200 as a double.
    EXPECT_EQ(run(std::string(300, '1') + ";"), EXPR_BAD_TOKEN);
    EXPECT_EQ(run(std::string(200, '9') + ";", &r), EXPR_OK);
    EXPECT_DOUBLE_EQ(r, 1e200);
    // A call argument is limited like a token; a statement is not.
    const std::string sum = "1" + repeat("+1", 150);  // 301 characters
    // The same 301 characters are refused inside sin( ) but evaluate as a statement: 151 ones
    // summed give 151.
    EXPECT_EQ(run("sin(" + sum + ");"), EXPR_BAD_TOKEN);
    EXPECT_EQ(run(sum + ";", &r), EXPR_OK);
    EXPECT_EQ(r, 151);
    EXPECT_EQ(run(std::string(100000, 'f') + "(1);"), EXPR_BAD_TOKEN);
}

TEST(BadInput, DeepNestingEndsInAResultOrTheLimitCode) {
    double r = 0;
    // Redundant parentheses cost no depth at all.
    EXPECT_EQ(run(repeat("(", 100000) + "1" + repeat(")", 100000) + ";", &r), EXPR_OK);
    EXPECT_EQ(r, 1);
    // Just inside the limit, the tree evaluates.
    const int inside = EXPR_MAX_DEPTH - 2;
    // Each "(1+" adds one level and one operand, so the sum is inside + 1. With inside = 3 the
    // text is (1+(1+(1+1))) = 4.
    EXPECT_EQ(run(repeat("(1+", inside) + "1" + repeat(")", inside) + ";", &r), EXPR_OK);
    EXPECT_EQ(r, inside + 1);
    for (const std::string& text : {
             repeat("(1+", 5000) + "1" + repeat(")", 5000) + ";",
             repeat("-", 100000) + "1;",
             repeat("a=", 5000) + "1;",
             repeat("1+", 5000) + "1;",
         }) {
        // All four go past the depth limit: nested sums, a chain of unary minus, chained
        // assignments, and a flat 5001-term sum. The last shows that a left-leaning chain costs
        // depth too. Only the first 20 characters are printed, to keep the message short.
        EXPECT_EQ(run(text), EXPR_LIMIT) << text.substr(0, 20);
    }
    // Nested calls meet the length limit of an argument first.
    EXPECT_EQ(run(repeat("sin(", 5000) + "1" + repeat(")", 5000) + ";"), EXPR_BAD_TOKEN);
    // Each if( wraps the rest as its second argument, so the limit on an argument's length is met
    // before the depth limit.
    EXPECT_EQ(run(repeat("if(1,", 5000) + "1" + repeat(",0)", 5000) + ";"), EXPR_BAD_TOKEN);
    EXPECT_EQ(run(repeat("(", 100000) + ";"), EXPR_SYNTAX);  // ';' inside parentheses
    EXPECT_EQ(run("1;" + repeat("(", 100000)), EXPR_PARENTHESES);
    EXPECT_EQ(run(repeat(")", 100000) + ";"), EXPR_PARENTHESES);
    // With ';' inside the open parentheses, the syntax error is found before the closing ones are
    // reached.
    EXPECT_EQ(run(repeat("(", 100000) + "1;" + repeat(")", 100000)), EXPR_SYNTAX);
}

TEST(BadInput, UnbalancedCommentsAreCode4) {
    for (const std::string& text : {std::string("<"), std::string(">"), repeat("<", 100000),
                                    repeat(">", 100000), std::string("x=1;<<a>"),
                                    std::string("x=1;<a>>"), std::string("<a>>x=1;<")}) {
        // Comments are bracketed by < and >, and they nest: "<<a>" leaves one bracket open, so
        // even after valid code the whole text fails with EXPR_COMMENT.
        EXPECT_EQ(run(text), EXPR_COMMENT) << text.substr(0, 20);
    }
    // Balanced nested brackets turn the whole text, x=1; included, into one comment, which leaves
    // nothing to parse.
    EXPECT_EQ(run(repeat("<", 50000) + "x=1;" + repeat(">", 50000)), EXPR_EMPTY);
}

TEST(BadInput, RandomTextsEndInAKnownCode) {
    // Any code outside this set fails the test, and the text that produced it is printed.
    const std::set<int> known = {0, 1, 4, 5, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20, 255};
    // A fixed seed makes each run draw the same 30000 texts.
    std::mt19937 rng(20261215);
    const std::string alphabet = "xyz1.0+-*/(),;=&< >_asinmaxforif";
    const char* words[] = {"sin(", "max(", "if(", "for(", "select(", "poly(", "&", "1/0", "x=", ";"};
    for (int n = 0; n < 30000; ++n) {
        std::string text;
        // Lengths run from 0 to 47 picks; a picked word adds more than one character.
        int length = rng() % 48;
        for (int i = 0; i < length; ++i) {
            unsigned pick = rng() % 10;
            if (n % 3 == 0) {
                // Raw bytes run from 1 to 255, never 0, because the text is passed as a C string
                // and a 0 would end it early.
                text += char(1 + rng() % 255);  // any byte but the terminator
            } else if (pick == 0) {
                // In the other texts, about one pick in ten adds a whole word, so calls and
                // assignments appear more often than single letters would make them.
                text += words[rng() % 10];
            } else {
                text += alphabet[rng() % alphabet.size()];
            }
        }
        int code = run(text);
        ASSERT_TRUE(known.count(code)) << "code " << code << " for '" << text << "'";
    }
}

TEST(Evaluation, AllocatesNothing) {
    TestFormula f;
    ASSERT_EQ(f.parse("k = clip(t/4, 0, 1); red = if(below(k, 0.5), pow(k*2, 2.2), 1); "
                      "acc = 0; for(i = 0, below(i, 10), i = i + 1, acc = acc + i * x); "
                      "g = select(sin(t*3 + n), 0.25, 0.5, 0.75) + min(1, 2, 3) + poly(2, 1, 2);"),
              EXPR_OK);
    // Reset after parsing, which may allocate; only evaluation is measured.
    allocations = 0;
    count_allocations = true;
    int code = EXPR_OK;
    // OR-ing the codes keeps a failure from any of the 200 runs visible in the final check.
    for (int i = 0; i < 100; ++i) code |= expr_eval(f.object, &f.result);
    // The second batch walks the tree instead of running compiled programs, so both paths are
    // checked.
    tree_walk_only(f.object);
    for (int i = 0; i < 100; ++i) code |= expr_eval(f.object, &f.result);
    // Disarmed before the checks, since gtest may allocate while reporting.
    count_allocations = false;
    EXPECT_EQ(code, EXPR_OK);
    EXPECT_EQ(allocations, 0);
}

}  // namespace
