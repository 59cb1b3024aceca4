// The editor's text protocol: fields, numbers, id lists, dispatch and reply.
#include "remote/protocol.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Colons before a field are skipped as one separator, leading ones too. In "tok::command::pause",
// field 1 is "tok" and field 3 is "pause". An `n` below 1, or past the last field, gives empty
// text.
std::string message_field(const std::string& message, int n) {
    if (n < 1) return std::string();
    const size_t size = message.size();
    size_t pos = 0;
    int field = 0;
    while (pos < size) {
        while (pos < size && message[pos] == ':') pos++;
        if (pos >= size) break;
        size_t end = message.find(':', pos);
        if (end == std::string::npos) end = size;
        if (++field == n) return message.substr(pos, end - pos);
        pos = end;
    }
    return std::string();
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Length of the decimal number at the start of `p` (0 when there is none).
size_t decimal_prefix(const char* p, bool fraction) {
    // `digits` counts both integer and fraction digits, so ".5" is a number but "-" or "." alone
    // gives 0. An exponent is taken only when a digit follows it: "2e" has length 1. Scanning
    // stops at the string's terminating NUL.
    size_t i = 0;
    if (p[i] == '+' || p[i] == '-') i++;
    size_t digits = 0;
    while (is_digit(p[i])) i++, digits++;
    if (fraction && p[i] == '.') {
        i++;
        while (is_digit(p[i])) i++, digits++;
    }
    if (digits == 0) return 0;
    if (fraction && (p[i] == 'e' || p[i] == 'E')) {
        size_t j = i + 1;
        if (p[j] == '+' || p[j] == '-') j++;
        if (is_digit(p[j])) {
            while (is_digit(p[j])) j++;
            i = j;
        }
    }
    return i;
}

// The pointer is into `text`'s own buffer and is valid only while `text` is unchanged.
const char* skip_blanks(const std::string& text) {
    const char* p = text.c_str();
    while (is_blank(*p)) p++;
    return p;
}

}  // namespace

// strtod sees only the measured prefix, so forms it would otherwise take read differently. "inf"
// reads as 0 and "0x1" as 0. "1e39" fits a double but becomes infinity as a float, so it also
// reads as 0.
float remote_number(const std::string& text) {
    const char* p = skip_blanks(text);
    const size_t length = decimal_prefix(p, true);
    if (length == 0) return 0.0f;
    const std::string number(p, length);
    const double value = strtod(number.c_str(), nullptr);
    const float f = static_cast<float>(value);
    return std::isfinite(f) ? f : 0.0f;
}

// The prefix has no fraction, so "3.9" reads as 3. A value beyond long long is clamped by strtoll,
// then to the int range: "9999999999" gives INT_MAX.
int remote_integer(const std::string& text) {
    const char* p = skip_blanks(text);
    const size_t length = decimal_prefix(p, false);
    if (length == 0) return 0;
    const std::string number(p, length);
    errno = 0;
    const long long value = strtoll(number.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// The `<=` lets the loop see the piece after a trailing comma. Empty pieces are skipped, so
// "a,,b," gives {"a", "b"} and empty text gives no id.
std::vector<std::string> remote_id_list(const std::string& text) {
    std::vector<std::string> ids;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find(',', pos);
        if (end == std::string::npos) end = text.size();
        if (end > pos) ids.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return ids;
}

namespace {

// The first call only measures. The second writes `length` characters plus a NUL, which lands in
// the string's own terminator slot.
std::string format_number(const char* format, double value) {
    // "%f" of the largest float needs 47 characters; measure to be exact.
    const int length = snprintf(nullptr, 0, format, value);
    std::string out(static_cast<size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) snprintf(&out[0], out.size() + 1, format, value);
    return out;
}

}  // namespace

// Only the error text is cut; the token and the numbers are always written whole.
std::string remote_reply(const std::string& token, bool ok, const RemoteStatus& status,
                         const std::string& error) {
    std::string reply;
    const size_t error_length = error.size() < REMOTE_ERROR_MAX ? error.size() : REMOTE_ERROR_MAX;
    reply.reserve(token.size() + error_length + 128);
    reply += token;
    reply += "::";
    reply += ok ? "OK" : "NOK";
    reply += "::";
    reply += format_number("%f", status.fps);
    reply += "::";
    reply += std::to_string(status.play_state);
    reply += "::";
    reply += format_number("%f", status.demo_time);
    reply += "::";
    reply.append(error, 0, error_length);
    return reply;
}

std::string remote_place_text(const SectionPlace& place) {
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char c : place.file) {
        if (c <= ' ' || c == ':' || c == ',' || c == '%' || c == '#' || c >= 0x7f) {
            text += '%';
            text += hex[c >> 4];
            text += hex[c & 15];
        } else {
            text += static_cast<char>(c);
        }
    }
    return text + "#" + std::to_string(place.line);
}

namespace {
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// The last '#' separates file from line. Text with nothing before or nothing after it is rejected,
// and so is a line with any non-digit or a line of 0. The line check stops before another digit
// could overflow int. `out` is changed only on success.
bool remote_place_parse(const std::string& text, SectionPlace& out) {
    const size_t hash = text.rfind('#');
    if (hash == std::string::npos || hash == 0 || hash + 1 == text.size()) return false;
    int line = 0;
    for (size_t i = hash + 1; i < text.size(); i++) {
        if (text[i] < '0' || text[i] > '9' || line > (INT_MAX - 9) / 10) return false;
        line = line * 10 + (text[i] - '0');
    }
    if (line < 1) return false;
    std::string file;
    for (size_t i = 0; i < hash; i++) {
        if (text[i] != '%') {
            file += text[i];
            continue;
        }
        // `i + 2 < hash` keeps both hex digits before the '#', so "a%2#3" fails. Lowercase hex is
        // accepted as well.
        const int hi = i + 2 < hash ? hex_digit(text[i + 1]) : -1;
        const int lo = hi >= 0 ? hex_digit(text[i + 2]) : -1;
        if (lo < 0) return false;
        file += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    out.file = file;
    out.line = line;
    return true;
}

// The text is cut at ',' or a line feed. Each piece's first word is the key and the rest the
// value; leading blanks in the value are skipped by remote_number and remote_integer. A later
// piece with the same key wins: "start 1,start 2" gives start 2. Pieces that are blank are
// skipped.
SectionChanges remote_changes_parse(const std::string& text) {
    SectionChanges c;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find_first_of(",\n", pos);
        if (end == std::string::npos) end = text.size();
        const std::string piece = text.substr(pos, end - pos);
        pos = end + 1;
        const size_t k = piece.find_first_not_of(" \t\r");
        if (k == std::string::npos) continue;
        const size_t blank = piece.find_first_of(" \t", k);
        const std::string key = piece.substr(k, blank == std::string::npos ? std::string::npos : blank - k);
        const std::string value = blank == std::string::npos ? std::string() : piece.substr(blank);
        if (key == "start") {
            c.has_start = true;
            c.start = remote_number(value);
        } else if (key == "end") {
            c.has_end = true;
            c.end = remote_number(value);
        } else if (key == "layer") {
            c.has_layer = true;
            c.layer = remote_integer(value);
        } else if (key == "enabled") {
            c.has_enabled = true;
            c.enabled = remote_integer(value);
        }
    }
    return c;
}

namespace {

// V_UNKNOWN stands both for a verb missing from the table and for a message whose kind is neither
// "command" nor "section".
enum Verb {
    V_PAUSE, V_PLAY, V_RESTART, V_START_TIME, V_CURRENT_TIME, V_END_TIME, V_PING,
    V_NEW, V_TOGGLE, V_DELETE, V_UPDATE, V_SET_START, V_SET_END, V_SET_LAYER, V_SET, V_UNKNOWN,
};

struct VerbName {
    const char* name;
    Verb verb;
};

const VerbName command_verbs[] = {
    {"pause", V_PAUSE},         {"play", V_PLAY},   {"restart", V_RESTART},
    {"startTime", V_START_TIME}, {"currentTime", V_CURRENT_TIME},
    {"endTime", V_END_TIME},    {"ping", V_PING},
};

const VerbName section_verbs[] = {
    {"new", V_NEW},     {"toggle", V_TOGGLE},           {"delete", V_DELETE},
    {"update", V_UPDATE}, {"setStartTime", V_SET_START}, {"setEndTime", V_SET_END},
    {"setLayer", V_SET_LAYER}, {"set", V_SET},
};

// Names must match exactly, case included; the first matching entry wins.
template <size_t N>
Verb find_verb(const VerbName (&table)[N], const std::string& verb) {
    for (const VerbName& v : table) {
        if (verb == v.name) return v.verb;
    }
    return V_UNKNOWN;
}

enum Kind { KIND_COMMAND, KIND_SECTION, KIND_OTHER };

Kind message_kind(const std::string& text) {
    const std::string kind = message_field(text, 2);
    if (kind == "command") return KIND_COMMAND;
    if (kind == "section") return KIND_SECTION;
    return KIND_OTHER;
}

Verb message_verb(const std::string& text, Kind kind) {
    const std::string verb = message_field(text, 3);
    if (kind == KIND_COMMAND) return find_verb(command_verbs, verb);
    if (kind == KIND_SECTION) return find_verb(section_verbs, verb);
    return V_UNKNOWN;
}

// "Unknown ... (%s)" with the whole message, no longer than a reply carries.
std::string unknown_text(const char* what, const std::string& text) {
    // An error that would be too long is cut to exactly REMOTE_ERROR_MAX characters, with no
    // closing parenthesis. "Unknown command (" takes 17, leaving 982 for the message.
    std::string error = std::string("Unknown ") + what + " (";
    if (error.size() + text.size() + 1 > REMOTE_ERROR_MAX) {
        error.append(text, 0, REMOTE_ERROR_MAX - error.size());
        return error;
    }
    return error + text + ")";
}

// The message as text: everything before its first NUL byte.
std::string message_text(const std::string& message) {
    // Anything after a NUL byte plays no part in fields, verbs or the echoed token.
    const size_t nul = message.find('\0');
    return nul == std::string::npos ? message : message.substr(0, nul);
}

}  // namespace

// Text is cut at its first NUL, then the kind and verb are found and the action is called with the
// argument fields it needs. The status is read after the action, so the reply shows its effect.
// "OK" needs a known verb and no error. The token is field 1, empty when absent.
std::string remote_command(const std::string& message, RemoteActions& actions) {
    const std::string text = message_text(message);
    const Kind kind = message_kind(text);
    const Verb verb = message_verb(text, kind);
    const std::string arg4 = message_field(text, 4);
    std::string error;
    switch (verb) {
        case V_PAUSE: actions.pause(); break;
        case V_PLAY: actions.play(); break;
        case V_RESTART: actions.restart(); break;
        case V_START_TIME: actions.set_start(remote_number(arg4)); break;
        case V_CURRENT_TIME: actions.set_time(remote_number(arg4)); break;
        case V_END_TIME: actions.set_end(remote_number(arg4)); break;
        case V_PING: break;
        case V_NEW: actions.section_new(arg4); break;
        case V_TOGGLE: actions.section_toggle(remote_id_list(arg4)); break;
        case V_DELETE: actions.section_delete(arg4); break;
        case V_UPDATE: actions.section_update(arg4, message_field(text, 5)); break;
        case V_SET_START: actions.section_set_start(remote_number(arg4), remote_id_list(message_field(text, 5))); break;
        case V_SET_END: actions.section_set_end(remote_number(arg4), remote_id_list(message_field(text, 5))); break;
        case V_SET_LAYER: actions.section_set_layer(remote_integer(arg4), message_field(text, 5)); break;
        case V_SET: {
            SectionPlace place;
            // Two errors are told apart: text that is no FILE#LINE, and a place at which
            // section_set finds nothing. The default section_set always returns false.
            if (!remote_place_parse(arg4, place)) {
                error = "Not a section place (" + arg4 + ")";
            } else if (!actions.section_set(place, remote_changes_parse(message_field(text, 5)))) {
                error = "No section at " + arg4;
            }
            break;
        }
        case V_UNKNOWN:
            // The word names the level that failed: the verb of a known kind, or the kind itself.
            error = unknown_text(kind == KIND_COMMAND ? "command" : kind == KIND_SECTION ? "section" : "message", text);
            break;
    }
    return remote_reply(message_field(text, 1), verb != V_UNKNOWN && error.empty(), actions.status(), error);
}

std::string remote_too_long_reply(const std::string& start, const RemoteStatus& status) {
    // Only the token is read from the start that arrived; the reply is always "NOK".
    return remote_reply(message_field(message_text(start), 1), false, status, "Message too long");
}

bool remote_message_changes_engine(const std::string& message) {
    const std::string text = message_text(message);
    // This uses the same classification as remote_command, so `section::set` counts even when its
    // place does not parse.
    const Verb verb = message_verb(text, message_kind(text));
    return verb != V_PING && verb != V_UNKNOWN;
}
