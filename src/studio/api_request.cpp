// The studio's requests read into values; see api_request.h.
#include "studio/api_request.h"

#include <strings.h>

#include <climits>
#include <cmath>

#include <nlohmann/json.hpp>

using nlohmann::json;

// The port must follow a colon at the very end. With port 8080, "localhost:8080" and
// "LOCALHOST:8080" pass, while "localhost:80800" fails. ":8080" also fails, because the size check
// rejects an empty name.
bool api_host_allowed(const std::string& host, int port) {
    const std::string suffix = ":" + std::to_string(port);
    if (host.size() <= suffix.size() || host.compare(host.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string name = host.substr(0, host.size() - suffix.size());
    return name == "127.0.0.1" || strcasecmp(name.c_str(), "localhost") == 0;
}

// OR-ing the XOR of every byte pair keeps the loop's length fixed to the token's. An empty studio
// token rejects every request.
bool api_token_matches(const std::string& given, const std::string& token) {
    if (given.size() != token.size() || token.empty()) return false;
    unsigned char differ = 0;
    for (size_t i = 0; i < token.size(); i++) differ |= static_cast<unsigned char>(given[i] ^ token[i]);
    return differ == 0;
}

namespace {

// The body as a JSON object, or false with `error`.
bool parse_object(const std::string& body, json& out, std::string& error) {
    // Passing false for exceptions makes a parse failure return a discarded value instead of
    // throwing.
    out = json::parse(body, nullptr, false);
    if (out.is_discarded()) {
        error = "the body is not JSON";
        return false;
    }
    if (!out.is_object()) {
        error = "the body is not a JSON object";
        return false;
    }
    return true;
}

bool seconds_value(const json& v, const char* name, double& out, std::string& error) {
    if (!v.is_number()) {
        error = std::string("\"") + name + "\" must be a number of seconds";
        return false;
    }
    out = v.get<double>();
    // The negated isfinite also rejects infinities. The range is inclusive, so both 0 and 10000000
    // pass.
    if (!std::isfinite(out) || out < 0 || out > 1e7) {
        error = std::string("\"") + name + "\" must be between 0 and 10000000 seconds";
        return false;
    }
    return true;
}

}  // namespace

bool api_parse_edit(const std::string& body, EditRequest& out, std::string& error) {
    json j;
    if (!parse_object(body, j, error)) return false;
    EditRequest r;
    bool has_key = false;
    // Fields are taken in the object's order, and the first bad one ends the parse with its own
    // message. `out` is written only after every check has passed.
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& name = it.key();
        const json& v = it.value();
        if (name == "key") {
            if (!v.is_string()) {
                error = "\"key\" must be a string";
                return false;
            }
            r.key = v.get<std::string>();
            has_key = true;
        } else if (name == "start") {
            if (!seconds_value(v, "start", r.edit.start, error)) return false;
            r.edit.has_start = true;
        } else if (name == "end") {
            if (!seconds_value(v, "end", r.edit.end, error)) return false;
            r.edit.has_end = true;
        } else if (name == "layer") {
            // A non-number gets 0.5 only so that get<double> is never called on it; the floor test
            // then rejects it, as it rejects 2.5. The bounds keep the cast to int defined.
            const double d = v.is_number() ? v.get<double>() : 0.5;
            if (!v.is_number() || d != std::floor(d) || d < INT_MIN || d > INT_MAX) {
                error = "\"layer\" must be an integer";
                return false;
            }
            r.edit.layer = static_cast<int>(d);
            r.edit.has_layer = true;
        } else if (name == "enabled") {
            if (!v.is_boolean()) {
                error = "\"enabled\" must be true or false";
                return false;
            }
            r.edit.enabled = v.get<bool>();
            r.edit.has_enabled = true;
        } else {
            error = "unknown field \"" + name + "\"";
            return false;
        }
    }
    if (!has_key) {
        error = "\"key\" is missing";
        return false;
    }
    // A body that holds only "key" is rejected, so an accepted edit always changes something.
    if (!r.edit.has_start && !r.edit.has_end && !r.edit.has_layer && !r.edit.has_enabled) {
        error = "nothing to change: give \"start\", \"end\", \"layer\" or \"enabled\"";
        return false;
    }
    out = r;
    return true;
}

bool api_parse_seek(const std::string& body, double& seconds, std::string& error) {
    json j;
    if (!parse_object(body, j, error)) return false;
    // Fields other than "time" in a seek body are ignored.
    if (!j.contains("time")) {
        error = "\"time\" is missing";
        return false;
    }
    return seconds_value(j["time"], "time", seconds, error);
}

bool api_parse_points(const std::string& text, int& points, std::string& error) {
    if (text.empty()) {
        points = WAVEFORM_POINTS_DEFAULT;
        return true;
    }
    long value = 0;
    for (char c : text) {
        // Checking the running value before each new digit stops long inputs early. For example,
        // "2000000" fails at its seventh digit once 200000 exceeds the maximum, so `value` stays
        // far inside the range of long.
        if (c < '0' || c > '9' || value > WAVEFORM_POINTS_MAX) {
            error = "\"points\" must be a whole number from 1 to " + std::to_string(WAVEFORM_POINTS_MAX);
            return false;
        }
        value = value * 10 + (c - '0');
    }
    // Catches "0", "00", and values that pass the maximum only with their last digit, such as
    // "20001".
    if (value < 1 || value > WAVEFORM_POINTS_MAX) {
        error = "\"points\" must be a whole number from 1 to " + std::to_string(WAVEFORM_POINTS_MAX);
        return false;
    }
    points = static_cast<int>(value);
    return true;
}
