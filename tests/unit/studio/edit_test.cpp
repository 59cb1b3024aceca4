// The text-preserving section edit: a table of script files, each edited as
// the studio edits it, then read back with the engine's own parser.
#include <gtest/gtest.h>

#include <vector>

#include "core/config.h"
#include "core/log.h"
#include "core/script.h"
#include "core/section.h"
#include "studio/script_edit.h"

namespace {

// These are the four section fields each case checks after the edited text is read back.
struct Values {
    float start, end;
    int layer, enabled;
};

// The section whose header is at `line`, as the engine's parser reads `text`.
bool parsed(const std::string& text, int line, Values& out) {
    // The sinks discard all parser output for the parse and are reset to the default afterwards.
    LogSinks quiet;
    quiet.write = [](LogStream, const char*) {};
    quiet.fatal = [] {};
    quiet.shutdown = [] {};
    log_set_sinks(quiet);
    // The list is cleared before and after the parse, so only this text's sections are searched
    // and none are left behind for other tests.
    section_list_clear();
    script_parse(text.data(), text.size(), "t.dsq");
    bool found = false;
    for (const Section* s = section_list; s; s = s->next) {
        // Sections are matched by the line of their header. In a CR-LF file the fourth line is
        // numbered 7, that is 2·4 − 1, as one case shows.
        if (s->script_line == line) {
            out = {s->start, s->end, s->layer, s->enabled};
            found = true;
        }
    }
    section_list_clear();
    log_set_sinks(LogSinks{});
    return found;
}

// Lines split after each '\n' (a CR stays with its line).
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        // A last piece without '\n' is still returned as a line.
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(begin, end - begin));
        begin = end;
    }
    return lines;
}

// True when `after` is `before` with one line replaced or one line added (a
// line added after a last line without a line end brings that line end).
bool one_line_differs(const std::string& before, const std::string& after) {
    // A final '\n' is added to a text that lacks one. That way "start 1\n[efxInverse]" and "start
    // 1\n[efxInverse]\nlayer 2" differ only in the added line.
    auto ended = [](const std::string& t) { return t.empty() || t.back() == '\n' ? t : t + "\n"; };
    const std::vector<std::string> a = lines_of(ended(before)), b = lines_of(ended(after));
    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) head++;
    size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) tail++;
    const size_t changed_a = a.size() - head - tail, changed_b = b.size() - head - tail;
    // Only one replaced line (1 and 1) or one inserted line (0 and 1) passes; deletions and
    // multi-line changes fail. For example, changing "start 1" to "start 2" in a three-line
    // section gives head 1, tail 1 and one changed line on each side.
    return (changed_a == 1 && changed_b == 1) || (changed_a == 0 && changed_b == 1);
}

// One field of an edit: 's'tart, 'e'nd, 'l'ayer or 'o'n (enabled).
SectionEdit change(char field, double v) {
    SectionEdit e;
    switch (field) {
        case 's': e.has_start = true; e.start = v; break;
        case 'e': e.has_end = true; e.end = v; break;
        case 'l': e.has_layer = true; e.layer = static_cast<int>(v); break;
        // Any letter other than s, e or l sets enabled, which is true for any nonzero v.
        default: e.has_enabled = true; e.enabled = v != 0; break;
    }
    return e;
}

}  // namespace

// Each case checks three things: the exact output text, that only one line changed or was added,
// and the four values the engine parses from the result.
TEST(StudioEdit, ChangesOnlyTheSectionsOwnLine) {
    struct Case {
        const char* what;
        const char* before;
        int header;
        SectionEdit edit;
        const char* after;
        Values values;
    } cases[] = {
        {"comments kept", "; intro\n[image]\n; the logo\nstart 1\nend 5\nlayer 2\nstring a.tga\n", 2, change('s', 2),
         "; intro\n[image]\n; the logo\nstart 2\nend 5\nlayer 2\nstring a.tga\n", {2, 5, 2, 1}},
        {"CR LF kept", "[image]\r\nstart 1\r\nend 5\r\nlayer 2\r\n", 1, change('e', 6.25),
         "[image]\r\nstart 1\r\nend 6.25\r\nlayer 2\r\n", {1, 6.25f, 2, 1}},
        {"tabs kept", "[image]\n\tstart\t1\n\tend\t5\n", 1, change('s', 0.5), "[image]\n\tstart\t0.5\n\tend\t5\n",
         {0.5f, 5, 0, 1}},
        {"missing layer added after the header, indented like the rest", "[image]\n\tstart\t1\n\tend\t5\n", 1,
         change('l', 4), "[image]\n\tlayer 4\n\tstart\t1\n\tend\t5\n", {1, 5, 4, 1}},
        {"missing enabled added with the file's CR LF", "[image]\r\nstart 1\r\nend 5\r\n", 1, change('o', 0),
         "[image]\r\nenabled 0\r\nstart 1\r\nend 5\r\n", {1, 5, 0, 0}},
        {"section without an id", "[efxFader]\nstart 3\nend 4\nparam 1,0,0\n", 1, change('l', -2),
         "[efxFader]\nlayer -2\nstart 3\nend 4\nparam 1,0,0\n", {3, 4, -2, 1}},
        {"second of two sections in one file", "[image]\nid a\nstart 0\nend 2\n[image]\nid a\nstart 1\nend 3\n", 5,
         change('e', 3.5), "[image]\nid a\nstart 0\nend 2\n[image]\nid a\nstart 1\nend 3.5\n", {1, 3.5f, 0, 1}},
        {"configuration lines before the first header", "demo_end 30\nbpm 150\n\n[image]\nstart 1\nend 2\n", 4,
         change('s', 1.5), "demo_end 30\nbpm 150\n\n[image]\nstart 1.5\nend 2\n", {1.5f, 2, 0, 1}},
        {"second section of a CR LF file is on line 2n-1", "[image]\r\nstart 0\r\nend 1\r\n[image]\r\nstart 1\r\nend 2\r\n",
         7, change('s', 1.2), "[image]\r\nstart 0\r\nend 1\r\n[image]\r\nstart 1.2\r\nend 2\r\n", {1.2f, 2, 0, 1}},
        {"text after the number stays", "[image]\nstart 1 ; old start\nend 5\n", 1, change('s', 2),
         "[image]\nstart 2 ; old start\nend 5\n", {2, 5, 0, 1}},
        {"the last of two start lines is the one read", "[image]\nstart 1\nstart 2\nend 5\n", 1, change('s', 3),
         "[image]\nstart 1\nstart 3\nend 5\n", {3, 5, 0, 1}},
        {"keys in any case", "[image]\nSTART 1\nEnd 5\nLayer 0x10\n", 1, change('l', 3),
         "[image]\nSTART 1\nEnd 5\nLayer 3\n", {1, 5, 3, 1}},
        {"a value that is no number is replaced whole", "[image]\nstart 1\nend 5\nenabled yes\n", 1,
         change('o', 0), "[image]\nstart 1\nend 5\nenabled 0\n", {1, 5, 0, 0}},
        {"a key without a value gets one", "[image]\nstart 1\nend 5\nlayer\n", 1, change('l', 2),
         "[image]\nstart 1\nend 5\nlayer 2\n", {1, 5, 2, 1}},
        {"missing end goes after the start it is measured from", "[image]\nstart 1\nlayer 0\n", 1, change('e', 3),
         "[image]\nstart 1\nend 3\nlayer 0\n", {1, 3, 0, 1}},
        {"a header on the last line without a line end", "start 1\n[efxInverse]", 2, change('l', 2),
         "start 1\n[efxInverse]\nlayer 2", {0, 0, 2, 1}},
        {"a line of the next section is not this one's", "[image]\nstart 0\nend 1\n[image]\nlayer 5\n", 1,
         change('l', 1), "[image]\nlayer 1\nstart 0\nend 1\n[image]\nlayer 5\n", {0, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        std::string out, error;
        // `header` is the header's line number as the engine's parser counts it, the same number
        // `parsed` matches against script_line.
        ASSERT_TRUE(script_edit_section(c.before, c.header, c.edit, out, error)) << c.what << ": " << error;
        EXPECT_EQ(out, c.after) << c.what;
        EXPECT_TRUE(one_line_differs(c.before, out)) << c.what;
        Values v{};
        ASSERT_TRUE(parsed(out, c.header, v)) << c.what;
        EXPECT_FLOAT_EQ(v.start, c.values.start) << c.what;
        EXPECT_FLOAT_EQ(v.end, c.values.end) << c.what;
        EXPECT_EQ(v.layer, c.values.layer) << c.what;
        EXPECT_EQ(v.enabled, c.values.enabled) << c.what;
    }
}

TEST(StudioEdit, MovingChangesStartAndEndAndNothingElse) {
    // The leading spaces and the trailing space on the start line must survive the edit.
    const std::string before = "; a bar\n[image]\nid logo\n  start 4 \n  end 6\nstring logo.tga\n";
    SectionEdit move = change('s', 5);
    // One edit sets both start and end, so two lines change and one_line_differs is not used here.
    move.has_end = true;
    move.end = 7.5;
    std::string out, error;
    ASSERT_TRUE(script_edit_section(before, 2, move, out, error));
    EXPECT_EQ(out, "; a bar\n[image]\nid logo\n  start 5 \n  end 7.5\nstring logo.tga\n");
}

TEST(StudioEdit, RefusesALineThatIsNoHeader) {
    const std::string text = "[image]\nstart 1\nend 2\n";
    for (int line : {0, 2, 3, 4, -1, 1000}) {
        std::string out = "untouched", error;
        EXPECT_FALSE(script_edit_section(text, line, change('s', 1), out, error)) << line;
        EXPECT_EQ(out, "untouched");
        EXPECT_NE(error.find("not a section header"), std::string::npos) << line;
    }
}

TEST(StudioEdit, SecondsAreWrittenShort) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{12.5, "12.5"}, {3, "3"}, {0.46875, "0.46875"}, {1.0 / 3, "0.333333"}, {-0.0, "0"}, {100000, "100000"}};
    for (const auto& c : cases) EXPECT_EQ(script_seconds_text(c.seconds), c.text);
}
