// Splines for editing: sampled curves, and key edits written into a spline
// file's text with untouched lines kept byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "spline/spline.h"

namespace {

// The parse callback's lambda captures nothing, so it reaches the list of reported errors through
// this global.
std::vector<std::string> g_reported;

// The keys the engine reads from a text, and the errors it would print.
std::vector<std::vector<float>> keys_of(const std::string& text) {
    // The list is cleared on each call, so after keys_of it holds only the errors of this text.
    g_reported.clear();
    Spline* s = spline_parse_report(
        text.data(), text.size(), "t.spl",
        [](void*, const char* message) { g_reported.push_back(message); }, nullptr);
    std::vector<std::vector<float>> keys;
    // Only the first channel_count values of each key are copied, so unused channel slots do not
    // affect the comparison.
    for (const SplineKey& k : s->keys) keys.emplace_back(k.values, k.values + s->channel_count);
    spline_free(s);
    return keys;
}

// `keys` is what the engine's parser must read from `expected`.
struct EditCase {
    const char* name;
    std::string text;
    std::vector<SplineEdit> edits;
    std::string expected;  // the whole file, byte for byte
    std::vector<std::vector<float>> keys;
};

// These build one edit each. The third field, the destination place, is used only by move, and
// delete carries no values.
SplineEdit set(int key, std::vector<float> values) { return {SPLINE_EDIT_SET, key, 0, values}; }
SplineEdit add(int key, std::vector<float> values) { return {SPLINE_EDIT_ADD, key, 0, values}; }
SplineEdit del(int key) { return {SPLINE_EDIT_DELETE, key, 0, {}}; }
SplineEdit move(int key, int to, std::vector<float> values) { return {SPLINE_EDIT_MOVE, key, to, values}; }

TEST(SplineEdit, ChangesOnlyTheKeysItIsGivenAndReadsBackAsExpected) {
    const std::vector<EditCase> cases = {
        {"value, commas and braces kept", "; three channels\n0 0 0\n10, 0, 5\n{20 2 0}\n", {set(1, {1.5f, -2, 3})},
         "; three channels\n0 0 0\n1.5, -2, 3\n{20 2 0}\n", {{0, 0, 0}, {1.5f, -2, 3}, {20, 2, 0}}},
        {"CR-LF kept", "; head\r\n1 2\r\n\r\n3 4\r\n", {set(0, {5, 6})}, "; head\r\n5 6\r\n\r\n3 4\r\n",
         {{5, 6}, {3, 4}}},
        {"tabs and a note after the numbers", "1\t2 ; note\n3\t4\n", {set(0, {7, 8})}, "7\t8 ; note\n3\t4\n",
         {{7, 8}, {3, 4}}},
        {"lone CR endings", "1\r2\r", {set(1, {-0.5f})}, "1\r-0.5\r", {{1}, {-0.5f}}},
        {"fewest decimals that read back", "0 0 0\n", {set(0, {0.1f, 1e-7f, -3})}, "0.1 0.0000001 -3\n",
         {{0.1f, 1e-7f, -3}}},
        {"added at the end of a file without a last line ending", "1 2\n3 4", {add(2, {5, 6})},
         "1 2\n3 4\n5 6\n", {{1, 2}, {3, 4}, {5, 6}}},
        {"added first, after the comment, in its neighbour's style", ";c\n{1, 2}\n", {add(0, {0, 0.25f})},
         ";c\n{0, 0.25}\n{1, 2}\n", {{0, 0.25f}, {1, 2}}},
        {"added before closing comments", "1\n2\n; end\n", {add(2, {3})}, "1\n2\n3\n; end\n", {{1}, {2}, {3}}},
        {"added to an empty file", "", {add(0, {1, 2})}, "1 2\n", {{1, 2}}},
        {"deleted with its CR-LF", "1\r\n2\r\n3\r\n", {del(1)}, "1\r\n3\r\n", {{1}, {3}}},
        {"deleted last line without ending", "1\n2\n3", {del(2)}, "1\n2\n", {{1}, {2}}},
        {"moved later in time with a new value; comments stay", ";x\n1 1\n2 2\n; mid\n3 3\n", {move(0, 1, {9, 9})},
         ";x\n2 2\n; mid\n9 9\n3 3\n", {{2, 2}, {9, 9}, {3, 3}}},
        {"moved first, value kept", "1\n2\n3", {move(2, 0, {})}, "3\n1\n2\n", {{3}, {1}, {2}}},
        {"edits apply in order", "1\n2\n3\n", {del(0), set(0, {20}), add(2, {4})}, "20\n3\n4\n", {{20}, {3}, {4}}},
        {"a key line without values gets them", "1 2\n ;x\n", {set(1, {3, 4})}, "1 2\n 3 4 ;x\n", {{1, 2}, {3, 4}}},
    };
    for (const EditCase& c : cases) {
        // `out` starts as "untouched", so the check that follows proves spline_edit_text replaced
        // it.
        std::string out = "untouched", error;
        ASSERT_TRUE(spline_edit_text(c.text, c.edits, out, error)) << c.name << ": " << error;
        EXPECT_EQ(out, c.expected) << c.name;
        // The edited text is read back with the engine's own parser, so the layout kept byte for
        // byte must still load the intended keys.
        EXPECT_EQ(keys_of(out), c.keys) << c.name;
        // The message streamed after the expectation is built only when it fails, that is, when
        // g_reported is not empty.
        EXPECT_TRUE(g_reported.empty()) << c.name << ": " << g_reported[0];
    }
}

TEST(SplineEdit, RefusesWhatTheFileCannotHoldAndWritesNothing) {
    // The first key line has 600 characters, past the 511 limit, so both setting it and adding
    // next to it are refused.
    const std::string long_line = std::string(600, '1') + "\n2\n";
    const struct {
        std::string text;
        SplineEdit edit;
        const char* error;
    } cases[] = {
        {"1 2\n3 4\n", set(2, {1, 2}), "key 2 does not exist (the file has 2 keys)"},
        {"1 2\n3 4\n", del(-1), "key -1 does not exist (the file has 2 keys)"},
        {"1 2\n3 4\n", add(3, {1, 2}), "key 3 does not exist (the file has 2 keys)"},
        {"1 2\n3 4\n", move(0, 2, {}), "key 0 cannot move to place 2 (the file has 2 keys)"},
        {"1 2\n3 4\n", set(0, {1}), "key 0 has 1 values, the spline has 2 channels"},
        {"", add(0, std::vector<float>(17, 1.0f)), "key 0 has 17 values, the spline has 1 to 16 channels"},
        {"1 2\n3 4\n", set(1, {1, NAN}), "key 1 has a value that is not a finite number"},
        {long_line, set(0, {1}), "key 0 is on a line longer than 511 characters"},
        {long_line, add(1, {1}), "key 1 is on a line longer than 511 characters"},
        {"1 ;" + std::string(505, 'x') + "\n", set(0, {1e-7f}), "key 0 is on a line longer than 511 characters"},
    };
    for (const auto& c : cases) {
        std::string out = "untouched", error;
        EXPECT_FALSE(spline_edit_text(c.text, {c.edit}, out, error)) << c.error;
        EXPECT_EQ(error, c.error);
        // On a refused edit, `out` keeps its previous text.
        EXPECT_EQ(out, "untouched");
    }
}

TEST(SplineSample, CurvesAreTheEnginesEvaluationOverTheDuration) {
    std::vector<std::string> errors;
    // Three samples over a duration of 2 give the times 0, 1 and 2. The two keys are spread over
    // that duration.
    const SplineSamples line = spline_sample_text("0 10\n10 20\n", "l.spl", 2, 3, errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(line.channel_count, 2);
    EXPECT_EQ(line.times, (std::vector<float>{0, 1, 2}));
    // `values` holds each channel's samples in time order, one channel after the other. Here
    // channel 0 is 0, 5, 10 and channel 1 is 10, 15, 20.
    EXPECT_EQ(line.values, (std::vector<float>{0, 5, 10, 10, 15, 20}));  // a two-key spline is straight
    EXPECT_EQ(line.key_times, (std::vector<float>{0, 2}));
    EXPECT_EQ(line.key_values, (std::vector<float>{0, 10, 10, 20}));

    const std::string text = "; curve\n0\n4\n-2\n7\n1\n";
    // 101 samples over 8 seconds are 0.08 apart. Each must equal spline_eval exactly on a spline
    // parsed from the same text and given the same duration.
    const SplineSamples curve = spline_sample_text(text, "c.spl", 8, 101, errors);
    Spline* s = spline_parse(text.data(), text.size(), "c.spl");
    spline_set_duration(*s, 8);
    ASSERT_EQ(curve.times.size(), 101u);
    EXPECT_EQ(curve.times.back(), 8.0f);
    for (size_t i = 0; i < curve.times.size(); i++) {
        float v = 0;
        spline_eval(*s, &v, curve.times[i]);
        EXPECT_EQ(curve.values[i], v) << curve.times[i];
    }
    spline_free(s);

    // Format errors come back in the engine's words; the samples show what it plays.
    const SplineSamples bad = spline_sample_text("1 2\n3\n", "bad.spl", 1, 2, errors);
    EXPECT_EQ(errors, (std::vector<std::string>{"Spline: incorrect channel in 'bad.spl'"}));
    EXPECT_EQ(bad.values, (std::vector<float>{1, 3, 2, 2}));
    errors.clear();
    // The 17th value is dropped, leaving one key of 16 ones, and it is reported through the
    // callback.
    EXPECT_EQ(keys_of("1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 2\n"), (std::vector<std::vector<float>>{std::vector<float>(16, 1)}));
    EXPECT_EQ(g_reported,
              (std::vector<std::string>{"Script parser: too many floats in vector '1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 2'"}));
}

}  // namespace
