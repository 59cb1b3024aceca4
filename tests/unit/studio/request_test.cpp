// Who may ask the studio, and the bodies it accepts: bad ones are refused
// with a message naming what is wrong.
#include <gtest/gtest.h>

#include "studio/api_request.h"

TEST(StudioRequest, OnlyLoopbackNamesOnThisPortAreHosts) {
    const struct {
        const char* host;
        bool allowed;
    } cases[] = {
        {"127.0.0.1:28100", true}, {"localhost:28100", true},   {"LocalHost:28100", true},
        {"127.0.0.1:28101", false}, {"127.0.0.1", false},       {"localhost", false},
        {"evil.example:28100", false}, {"127.0.0.1.evil:28100", false}, {"[::1]:28100", false},
        {"", false}, {":28100", false}, {"127.0.0.1:28100x", false}, {"x127.0.0.1:28100", false},
    };
    for (const auto& c : cases) EXPECT_EQ(api_host_allowed(c.host, 28100), c.allowed) << c.host;
}

// Any difference in length, in a single character or in letter case fails the match.
TEST(StudioRequest, TokenMustMatchWhole) {
    const std::string token = "0123456789abcdef0123456789abcdef";
    EXPECT_TRUE(api_token_matches(token, token));
    for (const std::string& given : {std::string(), token.substr(0, 31), token + "0", std::string("1") + token.substr(1),
                                    std::string("0123456789ABCDEF0123456789ABCDEF")}) {
        EXPECT_FALSE(api_token_matches(given, token)) << given;
    }
    // Even two empty strings do not match.
    EXPECT_FALSE(api_token_matches("", ""));  // no token set lets nobody in
}

// A negative layer is allowed but a negative start is not; 4.0 counts as an integer while 1.5 and
// 3000000000 (past int range) do not; 1e400 overflows a double and is refused as not JSON.
TEST(StudioRequest, EditBodies) {
    const struct {
        const char* body;
        const char* error;  // "" when accepted
    } cases[] = {
        {R"({"key":"s1","start":1.5})", ""},
        {R"({"key":"s1","start":1,"end":2,"layer":-3,"enabled":false})", ""},
        {R"({"key":"s1","layer":4.0})", ""},
        {R"({"key":"s1"})", "nothing to change"},
        {R"({"start":1})", "\"key\" is missing"},
        {R"({"key":1,"start":1})", "\"key\" must be a string"},
        {R"({"key":"s1","start":"1"})", "\"start\" must be a number"},
        {R"({"key":"s1","start":-1})", "\"start\" must be between"},
        {R"({"key":"s1","end":1e400})", "not JSON"},
        {R"({"key":"s1","layer":1.5})", "\"layer\" must be an integer"},
        {R"({"key":"s1","layer":3000000000})", "\"layer\" must be an integer"},
        {R"({"key":"s1","enabled":1})", "\"enabled\" must be true or false"},
        {R"({"key":"s1","colour":1})", "unknown field \"colour\""},
        {R"([1,2])", "not a JSON object"},
        {R"({"key":"s1","start":1)", "not JSON"},
        {"", "not JSON"},
    };
    for (const auto& c : cases) {
        EditRequest r;
        std::string error;
        const bool ok = api_parse_edit(c.body, r, error);
        // An empty expected message means the body must be accepted.
        EXPECT_EQ(ok, c.error[0] == 0) << c.body;
        if (!ok) {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.body << " -> " << error;
        }
    }
    EditRequest r;
    std::string error;
    ASSERT_TRUE(api_parse_edit(R"({"key":"s7","end":6.5,"enabled":true})", r, error));
    EXPECT_EQ(r.key, "s7");
    // Only fields present in the body get their has_ flag set.
    EXPECT_TRUE(r.edit.has_end && r.edit.has_enabled && !r.edit.has_start && !r.edit.has_layer);
    EXPECT_DOUBLE_EQ(r.edit.end, 6.5);
}

TEST(StudioRequest, SeekAndPoints) {
    double t = -1;
    std::string error;
    EXPECT_TRUE(api_parse_seek(R"({"time":12.5})", t, error));
    EXPECT_DOUBLE_EQ(t, 12.5);
    // The time must be present, a number and not negative, and the body must be an object.
    for (const char* bad : {R"({})", R"({"time":"3"})", R"({"time":-2})", "3"}) {
        EXPECT_FALSE(api_parse_seek(bad, t, error)) << bad;
    }
    const struct {
        const char* text;
        int points;  // 0: refused
    } cases[] = {{"", 2000}, {"1", 1}, {"20000", 20000}, {"0", 0}, {"20001", 0}, {"-5", 0}, {"12a", 0},
                 {"99999999999999999999", 0}};
    for (const auto& c : cases) {
        // -1 marks points as not set; it is compared only for accepted text.
        int points = -1;
        EXPECT_EQ(api_parse_points(c.text, points, error), c.points != 0) << c.text;
        if (c.points) {
            EXPECT_EQ(points, c.points) << c.text;
        }
    }
}
