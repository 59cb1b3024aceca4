// Talking to an engine in slave mode: one message per connection, sent whole,
// our side half-closed, the reply read until the engine closes.
#pragma once

#include <string>
#include <vector>

// The parts of a reply line "TOKEN::STATUS::FPS::STATE::TIME::ERROR".
struct RemoteReply {
    std::string status, fps, state, time, error;
};

// Joins a message: token, kind, verb and the arguments, with "::" between.
std::string remote_message(const std::string& token, const std::string& kind, const std::string& verb,
                           const std::vector<std::string>& args);
// Why a field cannot travel in a message ("" when it can): the protocol splits
// at ':' and drops empty fields.
std::string remote_field_problem(const std::string& field);
// Splits a reply that must start with `token`; false when it is not one.
bool remote_reply_parse(const std::string& token, const std::string& reply, RemoteReply& out);

enum class ExchangeResult { Ok, CannotConnect, NoReply };
// Connects, sends `message`, half-closes and reads the reply until the engine
// closes (or `timeout_ms` passes). `error` says what failed.
ExchangeResult remote_exchange(const std::string& address, int port, const std::string& message,
                               std::string& reply, std::string& error, int timeout_ms = 60000);
