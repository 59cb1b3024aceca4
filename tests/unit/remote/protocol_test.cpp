// The editor's message layer without a socket or an engine: fields, numbers,
// id lists, which action each message runs, and the reply line.
#include <gtest/gtest.h>

#include <climits>
#include <sstream>

#include "remote/protocol.h"

namespace {

// Records every action as text and plays a small engine state.
class RecordingActions : public RemoteActions {
public:
    // Each action appends one line of text, and the tests compare the whole list to check that
    // exactly the expected action ran, with its arguments.
    std::vector<std::string> calls;
    // The values status() reports. pause() and set_time() change them, which lets a test tell
    // whether the reply's state was read before or after the action.
    RemoteStatus state{59.5f, 2, 3.25f};

    // Joins ids with "|" inside brackets: {"a","a"} gives "[a|a]" and an empty list gives "[]".
    static std::string list(const std::vector<std::string>& ids) {
        std::string s = "[";
        for (size_t i = 0; i < ids.size(); i++) s += (i ? "|" : "") + ids[i];
        return s + "]";
    }
    // Default stream formatting, so 4.5 prints as "4.5" and 0 as "0". The reply line uses six
    // decimals instead.
    static std::string num(float v) {
        std::ostringstream o;
        o << v;
        return o.str();
    }
    void pause() override {
        calls.push_back("pause");
        state.play_state = 4;
    }
    void play() override { calls.push_back("play"); }
    void restart() override { calls.push_back("restart"); }
    void set_start(float t) override { calls.push_back("start " + num(t)); }
    void set_time(float t) override {
        calls.push_back("time " + num(t));
        state.demo_time = t;
    }
    void set_end(float t) override { calls.push_back("end " + num(t)); }
    void section_new(const std::string& text) override { calls.push_back("new " + text); }
    void section_toggle(const std::vector<std::string>& ids) override { calls.push_back("toggle " + list(ids)); }
    void section_delete(const std::string& id) override { calls.push_back("delete " + id); }
    void section_update(const std::string& id, const std::string& text) override {
        calls.push_back("update " + id + " " + text);
    }
    void section_set_start(float t, const std::vector<std::string>& ids) override {
        calls.push_back("setStart " + num(t) + " " + list(ids));
    }
    void section_set_end(float t, const std::vector<std::string>& ids) override {
        calls.push_back("setEnd " + num(t) + " " + list(ids));
    }
    void section_set_layer(int layer, const std::string& id) override {
        calls.push_back("setLayer " + std::to_string(layer) + " " + id);
    }
    bool section_set(const SectionPlace& place, const SectionChanges& c) override {
        std::string text = "set " + place.file + "@" + std::to_string(place.line);
        if (c.has_start) text += " start " + num(c.start);
        if (c.has_end) text += " end " + num(c.end);
        if (c.has_layer) text += " layer " + std::to_string(c.layer);
        if (c.has_enabled) text += " enabled " + std::to_string(c.enabled);
        calls.push_back(text);
        return place.line != 404;
    }
    RemoteStatus status() override { return state; }
};

// The reply split at "::" into exactly six parts (the error text last, whole).
std::vector<std::string> reply_parts(const std::string& reply) {
    std::vector<std::string> parts;
    size_t pos = 0;
    for (int i = 0; i < 5; i++) {
        size_t end = reply.find("::", pos);
        if (end == std::string::npos) return parts;
        parts.push_back(reply.substr(pos, end - pos));
        pos = end + 2;
    }
    parts.push_back(reply.substr(pos));
    return parts;
}

}  // namespace

TEST(RemoteProtocol, FieldsSplitAtRunsOfColons) {
    struct Case {
        const char* message;
        int n;
        const char* field;
    } cases[] = {
        {"17::command::ping", 1, "17"},
        {"17::command::ping", 2, "command"},
        {"17::command::ping", 3, "ping"},
        {"17::command::ping", 4, ""},
        {"17:command:ping", 3, "ping"},
        {"::17:::::command:", 1, "17"},
        {"::17:::::command:", 2, "command"},
        {"a::b", 0, ""},
        {"a::b", -1, ""},
        {"", 1, ""},
        {":::::", 1, ""},
        {"t::section::new::[image]\nid a\n", 4, "[image]\nid a\n"},
    };
    // Any run of one or more colons is one separator and leading colons are skipped. Fields count
    // from 1, and 0, negative or missing numbers give "".
    for (const Case& c : cases) EXPECT_EQ(message_field(c.message, c.n), c.field) << c.message << " #" << c.n;
}

TEST(RemoteProtocol, NumbersReadAsDecimalPrefixOrZero) {
    struct Case {
        const char* text;
        float value;
    } cases[] = {
        {"2.5", 2.5f},   {"  -3", -3.0f}, {"1.5xyz", 1.5f}, {".5", 0.5f},  {"1e3", 1000.0f},
        {"7e", 7.0f},    {"abc", 0.0f},   {"", 0.0f},       {"-", 0.0f},   {"nan", 0.0f},
        {"inf", 0.0f},   {"0x10", 0.0f},  {"1e99", 0.0f},   {"+4", 4.0f},
    };
    // Only a decimal prefix is read and anything after it is ignored. Text without a number gives
    // 0, and so do nan, inf, hex and values beyond float range such as 1e99.
    for (const Case& c : cases) EXPECT_FLOAT_EQ(remote_number(c.text), c.value) << c.text;

    struct IntCase {
        const char* text;
        int value;
    } ints[] = {
        {"3", 3}, {"3.9", 3}, {" -7", -7}, {"x3", 0}, {"", 0}, {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
    };
    // Integers drop the fraction (3.9 gives 3) and clamp on overflow to INT_MAX or INT_MIN.
    for (const IntCase& c : ints) EXPECT_EQ(remote_integer(c.text), c.value) << c.text;
}

TEST(RemoteProtocol, IdListsDropEmptyPieces) {
    using Ids = std::vector<std::string>;
    EXPECT_EQ(remote_id_list("intro,outro"), (Ids{"intro", "outro"}));
    // Split at commas with empty pieces dropped: ",a,,b," keeps only a and b. Duplicates are kept,
    // as the next line checks.
    EXPECT_EQ(remote_id_list(",a,,b,"), (Ids{"a", "b"}));
    EXPECT_EQ(remote_id_list("a,a"), (Ids{"a", "a"}));
    EXPECT_EQ(remote_id_list(""), Ids{});
    EXPECT_EQ(remote_id_list(",,,"), Ids{});
}

TEST(RemoteProtocol, PingEchoesTokenWithEngineState) {
    RecordingActions a;
    // The token comes back first, then OK and the three state values: the floats with six decimals
    // and the play state as an integer. A ping runs no action.
    EXPECT_EQ(remote_command("17::command::ping", a), "17::OK::59.500000::2::3.250000::");
    EXPECT_TRUE(a.calls.empty());
}

TEST(RemoteProtocol, EachMessageRunsItsAction) {
    struct Case {
        const char* message;
        const char* call;
    } cases[] = {
        {"1::command::pause", "pause"},
        {"1:command:pause", "pause"},
        {"1::command::play", "play"},
        {"1::command::restart", "restart"},
        {"1::command::startTime::4.5", "start 4.5"},
        {"1::command::currentTime::abc", "time 0"},
        {"1::command::endTime::-5", "end -5"},
        {"1::section::new::[image]\nid a\nstart 0\nend 1\n", "new [image]\nid a\nstart 0\nend 1\n"},
        {"1::section::toggle::a,a", "toggle [a|a]"},
        {"1::section::delete::bg", "delete bg"},
        {"1::section::update::bg::[image]\nid bg", "update bg [image]\nid bg"},
        {"1::section::setStartTime::2::intro,outro", "setStart 2 [intro|outro]"},
        {"1::section::setEndTime::x::intro", "setEnd 0 [intro]"},
        {"1::section::setLayer::3.9::bg", "setLayer 3 bg"},
        {"1::section::setLayer::::bg", "setLayer 0 "},  // empty fields do not count: "bg" is the layer
    };
    for (const Case& c : cases) {
        RecordingActions a;
        const std::vector<std::string> parts = reply_parts(remote_command(c.message, a));
        ASSERT_EQ(parts.size(), 6u) << c.message;
        EXPECT_EQ(parts[1], "OK") << c.message;
        EXPECT_EQ(parts[5], "") << c.message;
        // Every known message is answered OK with an empty error and runs exactly one action.
        EXPECT_EQ(a.calls, std::vector<std::string>{c.call}) << c.message;
    }
}

TEST(RemoteProtocol, StateIsReadAfterTheAction) {
    RecordingActions a;
    // The recording pause sets the play state to 4, and the reply shows 4, so the state is read
    // after the action. Setting currentTime likewise shows 12 as demo_time.
    EXPECT_EQ(remote_command("t::command::pause", a), "t::OK::59.500000::4::3.250000::");
    EXPECT_EQ(remote_command("t::command::currentTime::12", a), "t::OK::59.500000::4::12.000000::");
}

TEST(RemoteProtocol, UnknownMessagesAreAnsweredNok) {
    struct Case {
        const char* message;
        const char* error;
    } cases[] = {
        {"1::command::Pause", "Unknown command (1::command::Pause)"},
        {"1::command::pingx", "Unknown command (1::command::pingx)"},
        {"1::command", "Unknown command (1::command)"},
        {"1::section::frobnicate::a", "Unknown section (1::section::frobnicate::a)"},
        {"1::Section::new", "Unknown message (1::Section::new)"},
        {"1::editor::ping", "Unknown message (1::editor::ping)"},
        {"", "Unknown message ()"},
    };
    for (const Case& c : cases) {
        RecordingActions a;
        const std::vector<std::string> parts = reply_parts(remote_command(c.message, a));
        ASSERT_EQ(parts.size(), 6u) << c.message;
        // The first field is the token even in a NOK reply. For the empty message that is "".
        EXPECT_EQ(parts[0], message_field(c.message, 1));
        EXPECT_EQ(parts[1], "NOK") << c.message;
        // The error names the kind of failure and quotes the whole message in parentheses.
        EXPECT_EQ(parts[5], c.error);
        EXPECT_TRUE(a.calls.empty()) << c.message;
    }
}

TEST(RemoteProtocol, ErrorTextIsCutAt999Characters) {
    RecordingActions a;
    // A 3014-character message makes an error far longer than the limit, so the text is cut and
    // the closing parenthesis is lost.
    const std::string message = "tok::nothing::" + std::string(3000, 'x');
    const std::string reply = remote_command(message, a);
    const std::vector<std::string> parts = reply_parts(reply);
    ASSERT_EQ(parts.size(), 6u);
    EXPECT_EQ(parts[5].size(), REMOTE_ERROR_MAX);
    EXPECT_EQ(parts[5], ("Unknown message (" + message).substr(0, REMOTE_ERROR_MAX));
    // A message just short enough keeps its closing parenthesis.
    const std::string fits = "t::x::" + std::string(REMOTE_ERROR_MAX - 18 - 6, 'y');
    const std::string error = reply_parts(remote_command(fits, a))[5];
    EXPECT_EQ(error.size(), REMOTE_ERROR_MAX);
    EXPECT_EQ(error, "Unknown message (" + fits + ")");
}

TEST(RemoteProtocol, ReplyHoldsLongTokensAndLargeNumbers) {
    const std::string token(5000, 'k');
    // Values near the float limits, and a negative play state, must print in full and read back
    // with stof.
    RemoteStatus huge{3.0e38f, -1, -3.0e38f};
    const std::vector<std::string> parts = reply_parts(remote_reply(token, true, huge, ""));
    ASSERT_EQ(parts.size(), 6u);
    EXPECT_EQ(parts[0], token);
    EXPECT_FLOAT_EQ(std::stof(parts[2]), 3.0e38f);
    EXPECT_EQ(parts[3], "-1");
    EXPECT_FLOAT_EQ(std::stof(parts[4]), -3.0e38f);
}

TEST(RemoteProtocol, TextEndsAtTheFirstNulByte) {
    RecordingActions a;
    // 23 bytes including the NUL. Everything after the NUL is ignored, so this is a plain ping.
    const std::string message("7::command::ping\0::junk", 23);
    EXPECT_EQ(remote_command(message, a), "7::OK::59.500000::2::3.250000::");
    const std::string unknown("7::what\0more", 12);
    // Only the text before the NUL, "7::what", is quoted in the error.
    EXPECT_EQ(reply_parts(remote_command(unknown, a))[5], "Unknown message (7::what)");
}

TEST(RemoteProtocol, ManyFieldsAndLongIdsAreHandled) {
    RecordingActions a;
    std::string colons = "9";
    // 10001 characters split by 5000 single colons. The second field "x" is not a known kind, so
    // the answer is NOK.
    for (int i = 0; i < 5000; i++) colons += ":x";
    EXPECT_EQ(reply_parts(remote_command(colons, a))[1], "NOK");
    const std::string id(10000, 'i');
    // A 10000-character id reaches the action whole.
    EXPECT_EQ(reply_parts(remote_command("9::section::delete::" + id, a))[1], "OK");
    EXPECT_EQ(a.calls, std::vector<std::string>{"delete " + id});
}

TEST(RemoteProtocol, OnlyEngineChangesWaitWhileLoading) {
    struct Case {
        const char* message;
        bool waits;
    } cases[] = {
        {"1::command::ping", false},         {"1::command::Pause", false},   {"1::what::ever", false},
        {"1::command::pause", true},         {"1::command::currentTime::3", true},
        {"1::section::new::[image]", true},  {"1::section::toggle::a", true}, {"1:section:setLayer:2:a", true},
    };
    // Only known engine-changing messages wait while loading. A ping, an unknown command or an
    // unknown kind is answered at once, and the single-colon form is recognised too.
    for (const Case& c : cases) EXPECT_EQ(remote_message_changes_engine(c.message), c.waits) << c.message;
}

TEST(RemoteProtocol, PlacesTravelEscapedAndReadBack) {
    struct Case {
        const char* file;
        int line;
        const char* text;
    } cases[] = {
        {"./scripts/intro.dsq", 12, "./scripts/intro.dsq#12"},
        {"./a:b,c.dsq", 1, "./a%3Ab%2Cc.dsq#1"},
        {"./50% #2 .dsq", 7, "./50%25%20%232%20.dsq#7"},
    };
    for (const Case& c : cases) {
        // Colons, commas, percent signs, spaces and '#' in the file name are percent-escaped, so
        // the '#' before the line number is the only one left.
        EXPECT_EQ(remote_place_text(SectionPlace{c.file, c.line}), c.text);
        SectionPlace back;
        ASSERT_TRUE(remote_place_parse(c.text, back)) << c.text;
        EXPECT_EQ(back.file, c.file);
        EXPECT_EQ(back.line, c.line);
    }
    SectionPlace p;
    // Rejected: a missing file or '#', an empty, zero, negative, non-numeric or overflowing line
    // number, and an escape that is cut short or not hex.
    for (const char* bad : {"", "#3", "./a.dsq", "./a.dsq#", "./a.dsq#0", "./a.dsq#x", "./a.dsq#99999999999",
                            "./a%2.dsq#1", "./a%zz.dsq#1", "./a.dsq#-1"}) {
        EXPECT_FALSE(remote_place_parse(bad, p)) << bad;
    }
}

TEST(RemoteProtocol, SetChangesASectionByPlaceInOneMessage) {
    struct Case {
        const char* message;
        const char* call;  // "" when no action runs
        bool ok;
        const char* error;
    } cases[] = {
        {"1::section::set::./a.dsq#3::start 1.5,end 4", "set ./a.dsq@3 start 1.5 end 4", true, ""},
        {"1::section::set::./a.dsq#3::layer 7\nenabled 0", "set ./a.dsq@3 layer 7 enabled 0", true, ""},
        {"1::section::set::./a%3Ab.dsq#9:: end 2 , colour 3", "set ./a:b.dsq@9 end 2", true, ""},
        {"1::section::set::./a.dsq#404::start 1", "set ./a.dsq@404 start 1", false, "No section at ./a.dsq#404"},
        {"1::section::set::nowhere::start 1", "", false, "Not a section place (nowhere)"},
    };
    for (const Case& c : cases) {
        RecordingActions actions;
        const std::vector<std::string> parts = reply_parts(remote_command(c.message, actions));
        ASSERT_EQ(parts.size(), 6u) << c.message;
        EXPECT_EQ(parts[1], c.ok ? "OK" : "NOK") << c.message;
        EXPECT_EQ(parts[5], c.error) << c.message;
        // The changes are split at commas or newlines and spaces are trimmed. An unknown name such
        // as colour is skipped. A false return gives NOK with the place in its escaped form, and a
        // place that does not parse runs no action.
        EXPECT_EQ(actions.calls, c.call[0] ? std::vector<std::string>{c.call} : std::vector<std::string>{})
            << c.message;
    }
    // set counts as an engine change, so it waits while loading like the other section messages.
    EXPECT_TRUE(remote_message_changes_engine("1::section::set::./a.dsq#3::start 1"));
}
