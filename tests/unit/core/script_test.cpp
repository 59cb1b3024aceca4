/*
 * Tests the script parser: script_parse reads text into sections linked at the front of the global
 * section_list, sets config keys found before any section, and reports each bad line through the
 * logging module with its file and line. The ScriptTest fixture clears the section list before and
 * after each test, restores the saved cfg, and turns on debug mode so parsing goes on after an
 * error and every error line lands in capture.err. Further tests cover the float vector reader,
 * the name tables, the closest-type suggestion, the layer scan, and how long lines and garbage
 * stay within their bounds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "capture.h"

namespace {

struct ScriptTest : ::testing::Test {
    LogCapture capture;
    Config saved = cfg;
    void SetUp() override {
        section_list_clear();
        cfg.debug = 1;  // keep parsing after errors
    }
    void TearDown() override {
        section_list_clear();
        cfg = saved;
    }
    void parse(const std::string& text, const char* file = "t.dsq") {
        // The string's size is passed, so text with NULs inside, such as the garbage below, is
        // parsed whole rather than cut at the first NUL.
        script_parse(text.data(), text.size(), file);
    }
    // Error lines only.
    std::string errors() const { return capture.err; }
};

}  // namespace

// A ';' starts a comment only in the first column: "  ; not a comment" and a line of blanks are
// read as keys and fail, outside a section as an unknown variable, inside one as an unknown
// section variable.
TEST_F(ScriptTest, EveryLineErrorNamesFileAndLine) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"[nosuchtype]\n", "Unknown section type (file 't.dsq', line 1)\n  '[nosuchtype]' is not one of the 41 section types"},
        {"\n[ParticleMatrix]\n", "Unknown section type (file 't.dsq', line 2)\n  '[ParticleMatrix]': did you mean 'particleMatrix2'?"},
        {"[efxRepaet]\n", "Unknown section type (file 't.dsq', line 1)\n  '[efxRepaet]': did you mean 'efxRepeat'?"},
        {"no_key 1\n", "Unknown variable (file 't.dsq', line 1)"},
        {"  ; not a comment\n", "Unknown variable (file 't.dsq', line 1)"},
        {" \t \n", "Unknown variable (file 't.dsq', line 1)"},
        {"[image]\nstart x\n", "Invalid start (file 't.dsq', line 2)"},
        {"[image]\nstart -1\n", "Invalid start (file 't.dsq', line 2)"},
        {"[image]\nend y\n", "Invalid end (file 't.dsq', line 2)"},
        {"[image]\nstart 5\nend 5\n", "Invalid duration (file 't.dsq', line 3)"},
        {"[image]\nlayer z\n", "Invalid layer (file 't.dsq', line 2)"},
        {"[image]\nlayer 99999999999\n", "Invalid layer (file 't.dsq', line 2)"},
        {"[image]\nlayer -2147483649\n", "Invalid layer (file 't.dsq', line 2)"},
        {"[image]\nlayer 0x100000000\n", "Invalid layer (file 't.dsq', line 2)"},
        {"[image]\nblend ONE\n", "Invalid blend (file 't.dsq', line 2)"},
        {"[image]\nblend ONE TWO\n", "Invalid blend factor (file 't.dsq', line 2)"},
        {"[image]\nalpha GREATER\n", "Invalid alpha (file 't.dsq', line 2)"},
        {"[image]\nalpha BIGGER 0.5\n", "Invalid alpha function (file 't.dsq', line 2)"},
        {"[image]\nspline\n", "Invalid spline (file 't.dsq', line 2)"},
        {"[image]\nmodify 1\n", "unknown section variable was found (file 't.dsq', line 2)"},
        {"[image]\nmove 1\n", "unknown section variable was found (file 't.dsq', line 2)"},
        {"[image]\n  ; comment?\n", "unknown section variable was found (file 't.dsq', line 2)"},
        // CR-LF: every second line read is empty, so line n is reported as 2n - 1.
        {"[image]\r\nstart 0\r\nbad 1\r\n", "unknown section variable was found (file 't.dsq', line 5)"},
        {"[image]\nparam 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33\n",
         "Script parser: too many floats in vector '1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 "
         "25 26 27 28 29 30 31 32 33'"},
    };
    // Each case runs alone, with err cleared before and sections cleared after, so one case's
    // section cannot take the next case's lines.
    for (const Case& c : cases) {
        capture.err.clear();
        parse(c.text);
        EXPECT_EQ(errors(), std::string("Error: ") + c.error + "\n") << c.text;
        section_list_clear();
    }
}

TEST_F(ScriptTest, OutsideDebugModeTheFirstErrorIsFatal) {
    cfg.debug = 0;
    parse("[image]\nbad 1\nworse 2\n");
    EXPECT_EQ(capture.fatal_count, 1 + 1);  // the sink returns, so parsing went on: both lines fatal
    // shutdown is also counted once for each failing line.
    EXPECT_EQ(capture.shutdown_count, 2);
}

TEST_F(ScriptTest, SectionFieldsFromEveryKeyword) {
    // demo_end comes before any header, so it sets cfg; "[ image] trailing" shows that blanks
    // after '[' and text after ']' are accepted.
    parse("; a comment\n"
          "demo_end 33\n"
          "[ image] trailing\n"
          "id logo\n"
          "start 2\n"
          "end 6\n"
          "layer 0x10\n"
          "blend src_alpha ONE\n"
          "alpha greater 0.5\n"
          "fcolor 1,0,0,1\n"
          "param {2 3}\n"
          "sound music.ogg\n"
          "string  two words ; kept \n"
          "cpath a.spl\n"
          "spline b.spl 3.5\n"
          "enabled 0\n");
    EXPECT_EQ(errors(), "");
    EXPECT_EQ(cfg.demo_end, 33.0f);
    ASSERT_NE(section_list, nullptr);
    const Section& s = *section_list;
    EXPECT_EQ(s.type, section_type_find("image"));
    EXPECT_EQ(s.id, "logo");
    EXPECT_EQ(s.start, 2.0f);
    EXPECT_EQ(s.end, 6.0f);
    // The duration is end minus start: 6 - 2 = 4.
    EXPECT_EQ(s.duration, 4.0f);
    // layer scans hex, so 0x10 gives 16.
    EXPECT_EQ(s.layer, 16);
    EXPECT_EQ(s.blend_enabled, 1);
    // Blend names match regardless of case; the expected values are the ones the blend name table
    // gives for "src_alpha" and "ONE".
    EXPECT_EQ(s.blend_src, 0x0302);
    EXPECT_EQ(s.blend_dst, 1);
    EXPECT_EQ(s.alpha_enabled, 1);
    EXPECT_EQ(s.alpha_func, 0x0204);
    EXPECT_EQ(s.alpha_from, 0.5f);
    // With one value, alpha sets both from and to to it.
    EXPECT_EQ(s.alpha_to, 0.5f);
    ASSERT_EQ(s.param_count, 6);
    // fcolor and param append to the same params array, 1,0,0,1 then 2,3; the braces around the
    // vector are skipped.
    const float params[] = {1, 0, 0, 1, 2, 3};
    for (int i = 0; i < 6; i++) EXPECT_EQ(s.params[i], params[i]);
    ASSERT_EQ(s.string_count, 2);
    EXPECT_EQ(s.strings[0], "music.ogg");
    // sound and string both append to strings; string drops the blanks after its keyword but keeps
    // inner and trailing blanks and the ';'.
    EXPECT_EQ(s.strings[1], "two words ; kept ");
    ASSERT_EQ(s.spline_count, 2);
    EXPECT_EQ(s.spline_files[0], "a.spl");
    // cpath without a duration takes the section's duration, 4; spline takes its own, 3.5.
    EXPECT_EQ(s.spline_durations[0], 4.0f);
    EXPECT_EQ(s.spline_files[1], "b.spl");
    EXPECT_EQ(s.spline_durations[1], 3.5f);
    EXPECT_EQ(s.enabled, 0);
}

TEST_F(ScriptTest, HeaderNamesAndOrderDependentValues) {
    parse("[image ]\n");  // a blank before the bracket cuts the name
    EXPECT_EQ(errors(), "Error: Unknown section type (file 't.dsq', line 1)\n  '[image ]': did you mean 'image'?\n");
    // The rejected header still links a section, with type -1.
    EXPECT_EQ(section_list->type, -1);
    capture.err.clear();
    // A spline before the end line gets the duration known so far (0).
    parse("[camera]\nstart 0\ncspline x.spl\nend 10\ncspline y.spl\n");
    EXPECT_EQ(section_list->spline_durations[0], 0.0f);
    EXPECT_EQ(section_list->spline_durations[1], 10.0f);
    // End before start: duration from the start seen so far.
    parse("[image]\nend 5\nstart 2\n");
    EXPECT_EQ(section_list->end, 5.0f);
    EXPECT_EQ(section_list->start, 2.0f);
    // When the end line is read, start is still 0, so duration is 5 - 0 = 5; the later start does
    // not recompute it.
    EXPECT_EQ(section_list->duration, 5.0f);
    EXPECT_EQ(errors(), "");
    // Sections go to the front: most recently parsed first.
    EXPECT_EQ(section_list->next->type, section_type_find("camera"));
}

TEST_F(ScriptTest, FullListsNeverGrowPastThirtyTwo) {
    std::string text = "[image]\n";
    for (int i = 0; i < 33; i++) text += "string s" + std::to_string(i) + "\nfx " + std::to_string(i) + "\ncx x.spl\n";
    text += "param 1 2 3\n";
    parse(text);
    const Section& s = *section_list;
    EXPECT_EQ(s.string_count, 32);
    EXPECT_EQ(s.param_count, 32);
    EXPECT_EQ(s.spline_count, 32);
    EXPECT_EQ(s.strings[31], "s31");
    // find only checks that each message appears somewhere in err.
    EXPECT_NE(errors().find("Too many strings (file 't.dsq', line 98)"), std::string::npos) << errors();
    EXPECT_NE(errors().find("Too many params (file 't.dsq', line 99)"), std::string::npos);
    EXPECT_NE(errors().find("Too many splines (file 't.dsq', line 100)"), std::string::npos);
    EXPECT_NE(errors().find("Too many params (file 't.dsq', line 101)"), std::string::npos);

    // A line that would take the params past 32 stores only up to the 32nd.
    section_list_clear();
    capture.err.clear();
    std::string thirty(60, ' ');
    thirty = "[image]\nparam";
    for (int i = 0; i < 30; i++) thirty += " 1";
    thirty += "\nparam 7 8 9\n";
    parse(thirty);
    EXPECT_EQ(section_list->param_count, 32);
    // 30 params plus "7 8 9": 7 and 8 fill indices 30 and 31, 9 is dropped, and one error is
    // reported for the line.
    EXPECT_EQ(section_list->params[31], 8.0f);
    EXPECT_EQ(errors(), "Error: Too many params (file 't.dsq', line 3)\n");
}

TEST_F(ScriptTest, DebugModeKeepsWhatAFailedLineStored) {
    // In debug mode a failing line keeps what it stored before failing: "start zz" leaves start at
    // 3, "blend ONE BOGUS" keeps blend_enabled and src with dst -1, and "alpha nope 0.2 0.4" keeps
    // the range with function -1.
    parse("[image]\nstart 3\nstart zz\nblend ONE BOGUS\nalpha nope 0.2 0.4\n");
    const Section& s = *section_list;
    EXPECT_EQ(s.start, 3.0f);
    EXPECT_EQ(s.blend_enabled, 1);
    EXPECT_EQ(s.blend_src, 1);
    EXPECT_EQ(s.blend_dst, -1);
    EXPECT_EQ(s.alpha_enabled, 1);
    EXPECT_EQ(s.alpha_func, -1);
    EXPECT_EQ(s.alpha_from, 0.2f);
    EXPECT_EQ(s.alpha_to, 0.4f);
}

TEST_F(ScriptTest, LongLinesAndGarbageNeverOverrun) {
    std::string longLine = "[image]\nstring " + std::string(1000, 'a') + "\nid " + std::string(600, 'b') +
                           "\ncspline " + std::string(700, 'c') + " 2\n";
    parse(longLine);
    const Section& s = *section_list;
    EXPECT_EQ(s.strings[0].size(), 255u - 7u);  // the line is cut at 255 characters
    // "id " is three characters, so the id keeps 255 - 3 = 252.
    EXPECT_EQ(s.id.size(), 255u - 3u);
    // Only the bound is checked for the spline file name.
    EXPECT_LE(s.spline_files[0].size(), 255u);
    // Binary garbage: bytes of every value, NULs included.
    std::string garbage;
    for (int i = 0; i < 4096; i++) garbage += static_cast<char>((i * 7919) % 256);
    parse("[image]\n" + garbage);
    // Garbage is parsed once after a header and once from the top, so it is read both as section
    // lines and as config lines and headers; the sections from both runs stay in the list for the
    // checks.
    parse(garbage);
    for (const Section* g = section_list; g; g = g->next) {
        EXPECT_LE(g->param_count, 32);
        EXPECT_LE(g->string_count, 32);
        EXPECT_LE(g->spline_count, 32);
        for (int i = 0; i < g->string_count; i++) EXPECT_LE(g->strings[i].size(), 255u);
        // An unknown header gives -1, so types range from -1 to SECTION_TYPE_COUNT - 1.
        EXPECT_GE(g->type, -1);
        EXPECT_LT(g->type, SECTION_TYPE_COUNT);
    }
}

TEST(ScriptFloats, FloatVectorReader) {
    LogCapture capture;
    float out[32];
    struct Case {
        const char* text;
        std::vector<float> values;
    } cases[] = {
        {"{1, 2.5, -3}", {1, 2.5f, -3}},
        {"1e5", {1}},
        {"2 x 3", {2}},
        {"", {}},
        {"\t4,,5 }6", {4, 5}},
        {"+1", {}},
    };
    for (const Case& c : cases) {
        // Numbers split by blanks or commas are read up to the first other text: "2 x 3" gives 2,
        // "1e5" gives 1, "+1" gives nothing, and "}6" ends the read after 4 and 5; the last
        // argument caps the count, as the call below shows.
        int n = script_parse_floats(c.text, out, 32);
        ASSERT_EQ(n, static_cast<int>(c.values.size())) << c.text;
        for (int i = 0; i < n; i++) EXPECT_EQ(out[i], c.values[i]) << c.text;
    }
    EXPECT_EQ(script_parse_floats("1 2 3", out, 2), 2);
}

TEST(ScriptTables, NamesIgnoreCaseAndUnknownNamesGiveMinusOne) {
    // The last argument is the table's entry count; a hit returns the entry's value and a miss
    // returns -1, with case ignored.
    EXPECT_EQ(name_table_find("one_minus_src_color", blend_factor_names, 15), 0x0301);
    EXPECT_EQ(name_table_find("ZERO", blend_factor_names, 15), 0);
    EXPECT_EQ(name_table_find("always", alpha_func_names, 8), 0x0207);
    EXPECT_EQ(name_table_find("SOMETIMES", alpha_func_names, 8), -1);
}

TEST_F(ScriptTest, ClosestTypeNameIsSuggestedOnlyWhenClose) {
    const struct {
        const char* name;
        const char* closest;  // null: none close enough
    } cases[] = {
        {"efxRepaet", "efxRepeat"},      // two letters swapped: one edit
        {"IMAGE2d", "image2D"},          // letter case does not count
        {"imag", "image"},
        {"sounds", "sound"},
        {"glslshaderbnd", "glslshaderbind"},
        {"particleMatrix", "particleMatrix2"},
        {"nothing", nullptr},            // "loading" is three edits away
        {"nosuchtype", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        // A suggestion comes only for a name a few edits from a type, with case ignored: one
        // inserted, dropped or swapped letter is close enough, three edits are not, and the empty
        // name gets none.
        const char* got = section_type_closest(c.name);
        if (c.closest) {
            ASSERT_NE(got, nullptr) << c.name;
            EXPECT_STREQ(got, c.closest) << c.name;
        } else {
            EXPECT_EQ(got, nullptr) << c.name << " -> " << got;
        }
    }
    // A name far longer than any type is no trouble.
    EXPECT_EQ(section_type_closest(std::string(10000, 'x').c_str()), nullptr);
}

TEST_F(ScriptTest, LayerTakesEveryIntAsPercentIReadsIt) {
    const struct {
        const char* value;
        int layer;
    } cases[] = {
        {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}, {"0x10", 16}, {"010", 8}, {"7 behind", 7},
    };
    for (const auto& c : cases) {
        section_list_clear();
        // layer is read as %i reads it: a 0x prefix means hex, a leading 0 means octal ("010"
        // gives 8), text after the number is ignored, and both int limits are accepted.
        parse(std::string("[image]\nlayer ") + c.value + "\n");
        ASSERT_NE(section_list, nullptr);
        EXPECT_EQ(section_list->layer, c.layer) << c.value;
    }
    EXPECT_EQ(errors(), "");
}

// The hint for an unknown type must not make a long list of them slow: 20,000
// headers of 63 characters, and as many short ones close to a type name.
TEST_F(ScriptTest, ManyUnknownHeadersAreReportedQuickly) {
    std::string text;
    for (int i = 0; i < 20000; i++) {
        // Each round adds one header of 61 repeated letters and one "imag?e" header a single
        // inserted letter from "image", such as "imagae".
        text += "[" + std::string(61, static_cast<char>('a' + i % 26)) + "]\n";
        text += "[imag" + std::string(1, static_cast<char>('a' + i % 26)) + "e]\n";
    }
    const clock_t begin = clock();
    parse(text);
    // clock() measures the process's CPU time, not wall time.
    const double seconds = static_cast<double>(clock() - begin) / CLOCKS_PER_SEC;
    const std::string err = errors();
    size_t reported = 0;
    for (size_t at = err.find("Unknown section type"); at != std::string::npos; at = err.find("Unknown section type", at + 1))
        reported++;
    // Two headers per round over 20,000 rounds give 40,000 reports.
    EXPECT_EQ(reported, 40000u);
    EXPECT_NE(err.find("  '[imagae]': did you mean 'image'?"), std::string::npos);
    // About 0.1 s on the build machine; the bound only catches a return to
    // seconds per thousand headers.
    EXPECT_LT(seconds, 5.0);
}
