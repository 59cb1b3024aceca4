// Spline files (line reader, loader, channel messages) and evaluation.
#include <gtest/gtest.h>
#include <zzip/zzip.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "files/files.h"
#include "spline/spline.h"

namespace {

std::vector<std::string> g_errors;

void capture_write(LogStream stream, const char* text) {
    if (stream == LOG_STDERR) g_errors.emplace_back(text);
}
void capture_fatal() {}
void capture_shutdown() {}

// Each test works in its own temporary folder, in debug mode (errors print and
// carry on), with the error lines captured.
class SplineTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vantor_spline_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        saved_debug_ = cfg.debug;
        cfg.debug = 1;
        g_errors.clear();
        LogSinks sinks;
        sinks.write = capture_write;
        sinks.fatal = capture_fatal;
        sinks.shutdown = capture_shutdown;
        log_set_sinks(sinks);
    }
    void TearDown() override {
        log_set_sinks(LogSinks{});
        cfg.debug = saved_debug_;
        current_section = nullptr;
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    std::string write(const char* name, const std::string& text) {
        std::string path = dir_ + "/" + name;
        FILE* f = fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
        return path;
    }
    // Loads a text as a spline file; null when the load failed.
    Spline* load(const std::string& text) {
        Spline* s = spline_load(write("test.spl", text).c_str());
        owned_.emplace_back(s);
        return s;
    }
    std::string dir_;
    int saved_debug_ = 0;
    struct Free {
        void operator()(Spline* s) const { spline_free(s); }
    };
    std::vector<std::unique_ptr<Spline, Free>> owned_;
};

std::string error_line(const std::string& message) { return "Error: " + message + "\n"; }

// A spline of one channel with the given key values spread over `duration`.
Spline make_spline(const std::vector<float>& values, float duration, int channels = 1) {
    Spline s;
    s.channel_count = channels;
    for (float v : values) {
        SplineKey k;
        for (int c = 0; c < channels; c++) k.values[c] = v + 100.0f * c;
        s.keys.push_back(k);
    }
    spline_set_duration(s, duration);
    return s;
}

float eval1(const Spline& s, float t) {
    float out[SPLINE_MAX_CHANNELS] = {};
    spline_eval(s, out, t);
    return out[0];
}

// ---------------------------------------------------------------------------
// file_read_line
// ---------------------------------------------------------------------------

TEST_F(SplineTest, ReadLineKeepsTerminatorsAndSplitsLongLines) {
    std::string path = write("lines.txt", "ab\r\ncd\nlonger line\rlast");
    ZZIP_FILE* f = data_file_open(path.c_str());
    ASSERT_NE(f, nullptr);
    char buf[6];
    std::vector<std::string> lines;
    while (file_read_line(buf, sizeof buf, f)) lines.emplace_back(buf);
    zzip_close(f);
    // CR-LF gives a line ending in CR then a line of LF alone; size 6 stores at
    // most 5 characters per piece; the last line has no terminator.
    std::vector<std::string> expected = {"ab\r", "\n", "cd\n", "longe", "r lin", "e\r", "last"};
    EXPECT_EQ(lines, expected);
}

TEST_F(SplineTest, ReadLineAtEndAndWithNoRoom) {
    std::string path = write("empty.txt", "");
    ZZIP_FILE* f = data_file_open(path.c_str());
    ASSERT_NE(f, nullptr);
    char buf[8] = "xyz";
    EXPECT_EQ(file_read_line(buf, sizeof buf, f), nullptr);
    zzip_close(f);

    path = write("one.txt", "a\n");
    f = data_file_open(path.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(file_read_line(buf, 1, f), nullptr);  // no room for a character: never loops
    EXPECT_STREQ(file_read_line(buf, sizeof buf, f), "a\n");
    zzip_close(f);
}

// ---------------------------------------------------------------------------
// spline_load
// ---------------------------------------------------------------------------

TEST_F(SplineTest, LoadsExampleWithCommentsAnywhere) {
    Spline* s = load("; header\n0 0 0\n;middle comment\n10, 0, 5\n\n{20 2 0}\n; trailer");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(g_errors.empty());
    ASSERT_EQ(s->key_count(), 3);
    EXPECT_EQ(s->channel_count, 3);
    const float expected[3][3] = {{0, 0, 0}, {10, 0, 5}, {20, 2, 0}};
    for (int k = 0; k < 3; k++) {
        for (int c = 0; c < 3; c++) EXPECT_EQ(s->keys[k].values[c], expected[k][c]) << k << "," << c;
        EXPECT_EQ(s->keys[k].tension, 0);
        EXPECT_EQ(s->keys[k].continuity, 0);
        EXPECT_EQ(s->keys[k].bias, 0);
        EXPECT_EQ(s->keys[k].linear, 0);
    }
    spline_set_duration(*s, 8);
    EXPECT_EQ(s->keys[0].time, 0);
    EXPECT_EQ(s->keys[1].time, 4);
    EXPECT_EQ(s->keys[2].time, 8);
    EXPECT_EQ(s->duration, 8);
}

TEST_F(SplineTest, CrLfAndLfLoadTheSameKeys) {
    const char* lines[] = {"; c", "1.5 -2 3", "", "4,5,6", "{7 8 9}"};
    std::string lf, crlf;
    for (const char* l : lines) {
        lf += std::string(l) + "\n";
        crlf += std::string(l) + "\r\n";
    }
    Spline* a = load(lf);
    Spline* b = load(crlf);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(g_errors.empty());
    ASSERT_EQ(a->key_count(), 3);
    ASSERT_EQ(b->key_count(), a->key_count());
    EXPECT_EQ(b->channel_count, a->channel_count);
    for (int k = 0; k < a->key_count(); k++) {
        for (int c = 0; c < SPLINE_MAX_CHANNELS; c++) EXPECT_EQ(a->keys[k].values[c], b->keys[k].values[c]);
    }
    EXPECT_EQ(a->keys[0].values[0], 1.5f);
    EXPECT_EQ(a->keys[0].values[1], -2.0f);
}

TEST_F(SplineTest, MissingFileIsReported) {
    EXPECT_EQ(spline_load((dir_ + "/none.spl").c_str()), nullptr);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], error_line("Error loading '" + dir_ + "/none.spl'"));
}

TEST_F(SplineTest, ChannelMessages) {
    struct Case {
        const char* text;
        const char* message;  // null: no error
        int channels;
        int keys;
    };
    const Case cases[] = {
        // A blank before ';' makes a key line without values.
        {" ; not a comment\n1 2\n3 4\n", "Spline: incorrect format in '%s'", 2, 3},
        {"1 2 3\n4 5\n", "Spline: incorrect channel in '%s'", 3, 2},
        {"1 2\n4 5 6\n", "Spline: incorrect channel in '%s'", 2, 2},
        {"1 2\nabc\n", "Spline: incorrect channel in '%s'", 2, 2},
        {"; only comments\n\n\r\n", nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        g_errors.clear();
        Spline* s = load(c.text);
        ASSERT_NE(s, nullptr) << c.text;
        EXPECT_EQ(s->channel_count, c.channels) << c.text;
        EXPECT_EQ(s->key_count(), c.keys) << c.text;
        if (c.message) {
            char expected[512];
            snprintf(expected, sizeof expected, c.message, (dir_ + "/test.spl").c_str());
            ASSERT_EQ(g_errors.size(), 1u) << c.text;
            EXPECT_EQ(g_errors[0], error_line(expected));
        } else {
            EXPECT_TRUE(g_errors.empty()) << c.text;
        }
    }
}

TEST_F(SplineTest, ShortKeyHoldsThePreviousValues) {
    Spline* s = load("1 2 3\n4\n");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->key_count(), 2);
    EXPECT_EQ(s->keys[1].values[0], 4);
    EXPECT_EQ(s->keys[1].values[1], 2);
    EXPECT_EQ(s->keys[1].values[2], 3);
}

TEST_F(SplineTest, SeventeenthValueIsReportedAndNotStored) {
    std::string line;
    for (int i = 1; i <= 17; i++) line += std::to_string(i) + (i < 17 ? " " : "");
    Spline* s = load(line + "\n" + line + "\n");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->key_count(), 2);
    EXPECT_EQ(s->channel_count, 16);
    for (int c = 0; c < 16; c++) EXPECT_EQ(s->keys[0].values[c], c + 1.0f);
    ASSERT_EQ(g_errors.size(), 2u);
    EXPECT_EQ(g_errors[0], error_line("Script parser: too many floats in vector '" + line + "'"));
}

// ---------------------------------------------------------------------------
// spline_eval
// ---------------------------------------------------------------------------

TEST(SplineEval, TwoKeysGiveTheStraightLine) {
    Spline s = make_spline({2, 10}, 4, 3);
    for (float t : {0.0f, 0.5f, 1.0f, 2.0f, 3.3f, 4.0f}) {
        float out[SPLINE_MAX_CHANNELS] = {};
        spline_eval(s, out, t);
        for (int c = 0; c < 3; c++) EXPECT_NEAR(out[c], 2 + 100.0f * c + 8 * t / 4, 1e-4) << t;
    }
}

TEST(SplineEval, KeyTimesGiveKeyValuesAndAfterTheEndTheLastKey) {
    const std::vector<float> values = {3, -1, 7, 2, 5};
    Spline s = make_spline(values, 10, 2);
    for (size_t j = 0; j < values.size(); j++) {
        float out[SPLINE_MAX_CHANNELS] = {};
        spline_eval(s, out, s.keys[j].time);
        EXPECT_EQ(out[0], values[j]) << j;
        EXPECT_EQ(out[1], values[j] + 100) << j;
    }
    for (float t : {10.0f, 10.5f, 1e6f}) EXPECT_EQ(eval1(s, t), 5.0f) << t;
}

TEST(SplineEval, OneKeyIsConstant) {
    Spline s = make_spline({4.5f}, 3, 2);
    for (float t : {-5.0f, 0.0f, 1.0f, 3.0f, 100.0f}) {
        float out[SPLINE_MAX_CHANNELS] = {};
        spline_eval(s, out, t);
        EXPECT_EQ(out[0], 4.5f);
        EXPECT_EQ(out[1], 104.5f);
    }
    EXPECT_EQ(s.keys[0].time, 0);
}

TEST(SplineEval, NegativeTimeExtrapolatesTheFirstSegment) {
    // Two keys: the first segment is the straight line, continued backwards.
    Spline line = make_spline({0, 10}, 2);
    EXPECT_NEAR(eval1(line, -1), -5, 1e-4);
    // Three keys 0, 10, 4 at 0, 1, 2: first segment tangents 10 (chord) and
    // (10 - 6) / 2 = 2; at s = -1: h00 = -4, h01 = 5, h10 = -4, h11 = -2.
    Spline s = make_spline({0, 10, 4}, 2);
    EXPECT_NEAR(eval1(s, -1), -4 * 0 + 5 * 10 - 4 * 10 - 2 * 2, 1e-4);
}

TEST(SplineEval, ThreeKeyCatmullRomByHand) {
    // Keys 0, 10, 4 at times 0, 1, 2; at s = 0.5: h00 = h01 = 0.5, h10 = 0.125,
    // h11 = -0.125. First segment: TD = chord 10, TS = (10 + (4 - 10)) * 1/2 = 2
    // -> 5 + 1.25 - 0.25 = 6. Second segment: TD = (10 + (4 - 10)) * 1/2 = 2,
    // TS = chord -6 -> 7 + 0.25 + 0.75 = 8.
    Spline s = make_spline({0, 10, 4}, 2);
    EXPECT_NEAR(eval1(s, 0.5f), 6.0f, 1e-5);
    EXPECT_NEAR(eval1(s, 1.5f), 8.0f, 1e-5);
}

TEST(SplineEval, TensionContinuityBiasAndLinear) {
    // Keys 0, 10, 4 at 0, 1, 2; tension 0.5 on key 1 halves its tangent weights:
    // first segment TS = (0.5 * 10 + 0.5 * -6) * 1/2 = 1 -> 5 + 1.25 - 0.125 = 6.125.
    Spline s = make_spline({0, 10, 4}, 2);
    s.keys[1].tension = 0.5f;
    EXPECT_NEAR(eval1(s, 0.5f), 6.125f, 1e-5);
    // Bias 1 on key 1 (tension 0): c = 2 on this chord, d = 0 -> TS = 2 * 10 / 2 = 10.
    s.keys[1].tension = 0;
    s.keys[1].bias = 1;
    EXPECT_NEAR(eval1(s, 0.5f), 5 + 1.25f - 1.25f, 1e-5);
    // A linear flag on key 2 makes the second segment a straight blend.
    s.keys[2].linear = 1;
    EXPECT_NEAR(eval1(s, 1.25f), 10 + 0.25f * -6, 1e-5);
}

TEST(SplineEval, FewerChannelsLeaveTheRestOfTheOutput) {
    Spline s = make_spline({1, 2}, 1, 2);
    float out[SPLINE_MAX_CHANNELS];
    for (float& v : out) v = -7;
    spline_eval(s, out, 0.5f);
    EXPECT_NEAR(out[0], 1.5f, 1e-6);
    for (int c = 2; c < SPLINE_MAX_CHANNELS; c++) EXPECT_EQ(out[c], -7);
}

TEST(SplineEval, OpenCasesAreSafe) {
    float out[SPLINE_MAX_CHANNELS];
    // No keys: the output stays as the caller set it.
    Spline empty;
    spline_set_duration(empty, 5);
    for (float& v : out) v = 9;
    spline_eval(empty, out, 1);
    for (float v : out) EXPECT_EQ(v, 9);

    // Duration 0: every key at time 0; the first key at t <= 0, the last after.
    Spline zero = make_spline({1, 2, 3}, 0);
    EXPECT_EQ(eval1(zero, 0), 1);
    EXPECT_EQ(eval1(zero, -1), 1);
    EXPECT_EQ(eval1(zero, 0.5f), 3);

    // A duration read as inf or nan counts as 0; a NaN time as 0.
    Spline inf = make_spline({1, 2, 3}, INFINITY);
    EXPECT_EQ(inf.duration, 0);
    EXPECT_EQ(eval1(inf, 2), 3);
    Spline s = make_spline({1, 2, 3}, 2);
    EXPECT_EQ(eval1(s, NAN), 1);

    // Durations that leave the last key's time off the duration by rounding
    // still use the chord at the end and stay finite.
    for (float d : {0.1f, 0.7f, 1.3f, 3.7f, 10.0f / 3.0f, 123.456f}) {
        Spline r = make_spline({0, 5, 2, 8, 1, 9, 4}, d);
        for (int i = 0; i <= 100; i++) {
            float v = eval1(r, d * i / 100.0f);
            EXPECT_TRUE(std::isfinite(v)) << d << " " << i;
        }
        EXPECT_EQ(eval1(r, d * 2), 4);
    }
}

TEST(SplineEval, BinarySearchMatchesTheLinearScan) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> value(-100, 100);
    for (int n : {2, 3, 4, 7, 100}) {
        std::vector<float> values(n);
        for (float& v : values) v = value(rng);
        Spline sorted = make_spline(values, 13.0f, 16);
        ASSERT_TRUE(sorted.times_sorted);
        Spline scanned = sorted;
        scanned.times_sorted = false;  // forces the scan from the first key
        std::uniform_real_distribution<float> time(-2, 15);
        std::vector<float> times;
        for (int i = 0; i < 500; i++) times.push_back(time(rng));
        for (const SplineKey& k : sorted.keys) times.push_back(k.time);
        for (float t : times) {
            float a[SPLINE_MAX_CHANNELS], b[SPLINE_MAX_CHANNELS];
            spline_eval(sorted, a, t);
            spline_eval(scanned, b, t);
            ASSERT_EQ(memcmp(a, b, sizeof a), 0) << n << " " << t;
        }
    }
    // A negative duration (a remote re-timing past the start) leaves the times
    // decreasing: the scan is used and gives the last key.
    Spline back = make_spline({1, 2, 3}, -2);
    EXPECT_FALSE(back.times_sorted);
    EXPECT_EQ(eval1(back, 0.5f), 3);
}

// ---------------------------------------------------------------------------
// Sections
// ---------------------------------------------------------------------------

TEST_F(SplineTest, SectionLoadSpreadsKeysAndStopsAtTheFirstFailure) {
    Section s;
    s.id = "intro";
    s.duration = 6;
    s.spline_count = 3;
    s.spline_files[0] = write("a.spl", "0\n10\n20\n");
    s.spline_durations[0] = 4;
    s.spline_files[1] = dir_ + "/missing.spl";
    s.spline_durations[1] = 6;
    s.spline_files[2] = write("c.spl", "1\n2\n");
    s.spline_durations[2] = 6;
    section_load_splines(&s);
    ASSERT_NE(s.splines[0], nullptr);
    EXPECT_EQ(s.splines[0]->duration, 4);
    EXPECT_EQ(s.splines[0]->keys[1].time, 2);
    EXPECT_EQ(s.splines[1], nullptr);
    EXPECT_EQ(s.splines[2], nullptr);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], error_line("Error loading '" + dir_ + "/missing.spl'"));

    // Evaluating through the section: a loaded entry works, the others report.
    current_section = &s;
    float out[SPLINE_MAX_CHANNELS] = {-1, -1};
    section_spline(0, 3, out);
    EXPECT_NEAR(out[0], 15, 1e-4);
    g_errors.clear();
    for (int n : {1, 2, 3, -1, 40}) {
        out[0] = -1;
        section_spline(n, 1, out);
        EXPECT_EQ(out[0], -1) << n;
    }
    ASSERT_EQ(g_errors.size(), 5u);
    for (const std::string& e : g_errors) EXPECT_EQ(e, error_line("Spline not found for section intro"));

    // Re-timing: every entry takes the section's duration and the files are
    // read again; the replaced splines are released.
    s.spline_files[1] = write("b.spl", "5\n6\n7\n");
    s.duration = 10;
    section_retime_splines(&s);
    for (int i = 0; i < 3; i++) {
        ASSERT_NE(s.splines[i], nullptr) << i;
        EXPECT_EQ(s.spline_durations[i], 10);
        EXPECT_EQ(s.splines[i]->duration, 10);
        EXPECT_EQ(s.splines[i]->keys.back().time, 10);
    }
    // The section frees its splines.
}

// A section's spline sampled for the curve editor: its file, its duration,
// and the errors in words rather than in the log.
TEST_F(SplineTest, SectionSplineSamplesAsTheLoaderLoadsIt) {
    Section s;
    s.id = "intro";
    s.spline_count = 3;
    s.spline_files[0] = write("a.spl", "0\n10\n20\n");
    s.spline_durations[0] = 4;
    s.spline_files[1] = dir_ + "/missing.spl";
    s.spline_files[2] = write("c.spl", "1 2\n3\n");
    s.spline_durations[2] = 1;
    const struct {
        int n;
        bool ok;
        std::string error;
        std::vector<float> values;
    } cases[] = {
        {0, true, "", {0, 10, 20}},
        {1, false, "Error loading '" + dir_ + "/missing.spl'", {}},
        {2, false, "Spline: incorrect channel in '" + dir_ + "/c.spl'", {1, 3, 2, 2}},
        {3, false, "Spline not found for section intro", {}},
    };
    for (const auto& c : cases) {
        SplineSamples out;
        std::string error;
        EXPECT_EQ(section_spline_samples(s, c.n, 3 - (c.n == 2), out, error), c.ok) << c.n;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(out.values, c.values);
    }
    EXPECT_TRUE(g_errors.empty());
}

}  // namespace
