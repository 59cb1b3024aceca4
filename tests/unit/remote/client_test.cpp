// The command-line client's message building and reply reading.
#include <gtest/gtest.h>

#include "client.h"

TEST(RemoteClient, MessagesJoinFieldsAndRefuseWhatCannotTravel) {
    // Fields are joined with "::", an argument with commas travels as one field, and no arguments
    // means no trailing separator.
    EXPECT_EQ(remote_message("7", "section", "setStartTime", {"2.5", "intro,outro"}),
              "7::section::setStartTime::2.5::intro,outro");
    EXPECT_EQ(remote_message("1", "command", "ping", {}), "1::command::ping");
    // An empty result means the field can be sent; an empty field, an embedded NUL byte or a ':'
    // each give a message, which names the line of the ':'.
    EXPECT_EQ(remote_field_problem("[image]\nid a\n"), "");
    EXPECT_NE(remote_field_problem(""), "");
    EXPECT_NE(remote_field_problem(std::string("a\0b", 3)), "");
    const std::string colon = remote_field_problem("[image]\nid a\nstring x:y.tga\n");
    EXPECT_NE(colon.find("':' on line 3"), std::string::npos) << colon;
}

TEST(RemoteClient, RepliesSplitIntoTheirParts) {
    RemoteReply r;
    // A reply is token, status, fps, state, time and error; the token must match the one sent,
    // status must be OK or NOK, and a reply with fewer fields is refused.
    ASSERT_TRUE(remote_reply_parse("17", "17::OK::59.500000::2::3.250000::", r));
    EXPECT_EQ(r.status, "OK");
    EXPECT_EQ(r.fps, "59.500000");
    EXPECT_EQ(r.state, "2");
    EXPECT_EQ(r.time, "3.250000");
    EXPECT_EQ(r.error, "");
    ASSERT_TRUE(remote_reply_parse("1", "1::NOK::0.000000::0::0.000000::Unknown command (1::command::Pause)", r));
    // The error field takes the rest of the reply, so "::" inside it does not split it.
    EXPECT_EQ(r.error, "Unknown command (1::command::Pause)");
    EXPECT_FALSE(remote_reply_parse("2", "1::OK::0::0::0::", r));       // another token
    EXPECT_FALSE(remote_reply_parse("1", "1::MAYBE::0::0::0::", r));    // no status
    EXPECT_FALSE(remote_reply_parse("1", "1::OK::0::0", r));            // cut short
}
