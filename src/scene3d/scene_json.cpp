// The JSON reader behind the glTF scene reader (see scene_json.h).
#include "scene3d/scene_json.h"

#include <cstdlib>
#include <cstring>

namespace {

// Recursive-descent parser over the bytes from `p` to `end`. `p` is the read position and only
// moves forward. `start` is kept so that `fail` can count lines. `error` refers to the caller's
// string, so the message outlives the parser.
struct JsonParser {
    const char* p;
    const char* end;
    const char* start;
    std::string& error;

    bool fail(const char* what) {
        int line = 1;
        // The line is 1 plus the number of newlines before `p`. The loop runs only on failure, so
        // a successful parse never pays for it. It always returns false, which lets every caller
        // end with `return fail(...)`.
        for (const char* q = start; q < p && q < end; q++) line += *q == '\n';
        error = "line " + std::to_string(line) + ": " + what;
        return false;
    }

    void blanks() {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) p++;
    }

    bool literal(const char* word, size_t n) {
        // The switch in `value` matched only the first letter, so the whole word is compared here.
        // "nul" at the end of the text is shorter than `n` and fails without reading past `end`.
        if (static_cast<size_t>(end - p) < n || std::memcmp(p, word, n) != 0) return fail("unexpected character");
        p += n;
        return true;
    }

    static int hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Exactly four digits, most significant first: "00e9" gives 0xE9. `p` moves only when all four
    // digits are valid.
    bool hex4(unsigned& out) {
        if (end - p < 4) return fail("unfinished \\u escape");
        out = 0;
        for (int i = 0; i < 4; i++) {
            int h = hex(p[i]);
            if (h < 0) return fail("bad \\u escape");
            out = out << 4 | static_cast<unsigned>(h);
        }
        p += 4;
        return true;
    }

    // Encodes a code point as 1 to 4 UTF-8 bytes. For example, 0xE9 becomes 0xC0|3 = 0xC3, then
    // 0x80|0x29 = 0xA9.
    static void utf8(std::string& out, unsigned c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    // After the opening quote.
    bool string(std::string& out) {
        out.clear();
        for (;;) {
            const char* run = p;
            while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) p++;
            out.append(run, static_cast<size_t>(p - run));
            if (p >= end) return fail("unfinished string");
            if (*p == '"') {
                p++;
                return true;
            }
            if (*p != '\\') return fail("control character in a string");
            if (++p >= end) return fail("unfinished string");
            char c = *p++;
            switch (c) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned code = 0;
                    if (!hex4(code)) return false;
                    if (code >= 0xD800 && code < 0xDC00 && end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
                        p += 2;
                        unsigned low = 0;
                        if (!hex4(low)) return false;
                        if (low >= 0xDC00 && low < 0xE000)
                            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                        else
                            utf8(out, 0xFFFD), code = low;
                    }
                    utf8(out, code);
                    break;
                }
                default: return fail("bad escape in a string");
            }
        }
    }

    bool number(double& out) {
        const char* q = p;
        if (q < end && *q == '-') q++;
        // A number must start with a digit, after an optional '-'. A leading '+' or '.' is refused
        // here.
        if (q >= end || *q < '0' || *q > '9') return fail("unexpected character");
        while (q < end && ((*q >= '0' && *q <= '9') || *q == '.' || *q == 'e' || *q == 'E' || *q == '+' || *q == '-'))
            q++;
        // The text has no terminator of its own, so the number is copied into a NUL-terminated
        // buffer for strtod.
        char buf[64];
        const size_t n = static_cast<size_t>(q - p);
        if (n >= sizeof buf) return fail("number too long");
        std::memcpy(buf, p, n);
        buf[n] = 0;
        char* stop = nullptr;
        out = std::strtod(buf, &stop);
        if (stop != buf + n) return fail("bad number");
        p = q;
        return true;
    }

    bool value(JsonValue& v, int depth) {
        // Each array or object adds one level, and the top value is depth 0, so recursion stops
        // after JSON_DEPTH_MAX levels.
        if (depth > JSON_DEPTH_MAX) return fail("nested too deeply");
        blanks();
        if (p >= end) return fail("unexpected end of the text");
        switch (*p) {
            case '{': {
                p++;
                v.kind = JsonValue::OBJECT;
                blanks();
                if (p < end && *p == '}') {
                    p++;
                    return true;
                }
                for (;;) {
                    blanks();
                    if (p >= end || *p != '"') return fail("expected a member name");
                    p++;
                    // The member is appended before its name and value are read. On failure, a
                    // partial member stays in `v`, but the whole parse returns false.
                    v.members.emplace_back();
                    if (!string(v.members.back().first)) return false;
                    blanks();
                    if (p >= end || *p != ':') return fail("expected ':'");
                    p++;
                    if (!value(v.members.back().second, depth + 1)) return false;
                    blanks();
                    if (p < end && *p == ',') {
                        p++;
                        continue;
                    }
                    if (p < end && *p == '}') {
                        p++;
                        return true;
                    }
                    return fail("expected ',' or '}'");
                }
            }
            case '[': {
                p++;
                v.kind = JsonValue::ARRAY;
                blanks();
                if (p < end && *p == ']') {
                    p++;
                    return true;
                }
                for (;;) {
                    v.items.emplace_back();
                    if (!value(v.items.back(), depth + 1)) return false;
                    blanks();
                    if (p < end && *p == ',') {
                        p++;
                        continue;
                    }
                    if (p < end && *p == ']') {
                        p++;
                        return true;
                    }
                    return fail("expected ',' or ']'");
                }
            }
            case '"': p++; v.kind = JsonValue::STRING; return string(v.text);
            case 't': v.kind = JsonValue::BOOLEAN; v.boolean = true; return literal("true", 4);
            case 'f': v.kind = JsonValue::BOOLEAN; return literal("false", 5);
            case 'n': v.kind = JsonValue::NUL; return literal("null", 4);
            // Any other byte is tried as a number, so a stray character is reported as "unexpected
            // character".
            default: v.kind = JsonValue::NUMBER; return number(v.number);
        }
    }
};

}  // namespace

// Linear search in file order. Duplicate names are all kept, and the first one wins.
const JsonValue* JsonValue::get(const char* key) const {
    if (kind != OBJECT) return nullptr;
    for (const auto& m : members)
        if (m.first == key) return &m.second;
    return nullptr;
}

bool json_parse(const char* text, size_t size, JsonValue& out, std::string& error) {
    JsonParser parser{text, text + size, text, error};
    // A UTF-8 byte order mark may open the text.
    if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) parser.p += 3;
    // `out` is reset so that a reused value keeps nothing from an earlier parse.
    out = JsonValue();
    if (!parser.value(out, 0)) return false;
    parser.blanks();
    // Only blanks may follow the single value.
    if (parser.p != parser.end) return parser.fail("text after the end of the value");
    return true;
}
