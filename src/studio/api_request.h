// The studio's HTTP requests read into plain values: who may ask (Host and
// token), and the JSON bodies of edits and seeks. Pure: text in, values or a
// message saying what is wrong out; never an exception.
#pragma once

#include <string>

#include "studio/script_edit.h"

// True when `host` (a Host header) names this server: "127.0.0.1:PORT" or
// "localhost:PORT" (the name in any case). Anything else could be another
// site that a DNS name was pointed at (DNS rebinding).
bool api_host_allowed(const std::string& host, int port);
// Compares a token given by a request with the studio's, in a time that does
// not depend on where they differ.
bool api_token_matches(const std::string& given, const std::string& token);

// POST /api/edit: {"key": K, and any of "start", "end" (numbers), "layer"
// (an integer), "enabled" (a boolean)}.
struct EditRequest {
    std::string key;
    SectionEdit edit;
};
// False with `error` (for a 400 answer) for a body that is not such an
// object: not JSON, not an object, no key, an unknown field, a value of the
// wrong type or out of range, nothing to change.
bool api_parse_edit(const std::string& body, EditRequest& out, std::string& error);
// POST /api/seek: {"time": seconds}, a number of at least 0.
bool api_parse_seek(const std::string& body, double& seconds, std::string& error);
// GET /api/waveform?points=N: 1 to 20000; empty text gives the default.
constexpr int WAVEFORM_POINTS_DEFAULT = 2000;
constexpr int WAVEFORM_POINTS_MAX = 20000;
bool api_parse_points(const std::string& text, int& points, std::string& error);
