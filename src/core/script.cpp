// The script parser: configuration lines become keys, section blocks become
// sections. Pure: the text comes from the caller (core/files.h reads files).
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/config.h"
#include "core/log.h"
#include "core/script.h"
#include "core/section.h"

// Blend factor names and their values, looked up case-insensitively by name_table_find; the blend
// line searches all 15 entries.
const NameValue blend_factor_names[15] = {
    {"ZERO", 0x0000},
    {"ONE", 0x0001},
    {"DST_COLOR", 0x0306},
    {"ONE_MINUS_DST_COLOR", 0x0307},
    {"SRC_ALPHA", 0x0302},
    {"ONE_MINUS_SRC_ALPHA", 0x0303},
    {"DST_ALPHA", 0x0304},
    {"ONE_MINUS_DST_ALPHA", 0x0305},
    {"CONSTANT_COLOR", 0x8001},
    {"ONE_MINUS_CONSTANT_COLOR", 0x8002},
    {"CONSTANT_ALPHA", 0x8003},
    {"ONE_MINUS_CONSTANT_ALPHA", 0x8004},
    {"SRC_ALPHA_SATURATE", 0x0308},
    {"SRC_COLOR", 0x0300},
    {"ONE_MINUS_SRC_COLOR", 0x0301},
};

// Alpha test function names; the alpha line searches all 8 entries.
const NameValue alpha_func_names[8] = {
    {"NEVER", 0x0200},   {"LESS", 0x0201},     {"EQUAL", 0x0202},  {"LEQUAL", 0x0203},
    {"GREATER", 0x0204}, {"NOTEQUAL", 0x0205}, {"GEQUAL", 0x0206}, {"ALWAYS", 0x0207},
};

// Linear, case-insensitive search that returns the value of the first matching name; -1 means not
// found, which callers test for.
int name_table_find(const char* name, const NameValue* table, int count) {
    for (int i = 0; i < count; i++) {
        if (strcasecmp(table[i].name, name) == 0) return table[i].value;
    }
    return -1;
}

// ===========================================================================
// Lines
// ===========================================================================

bool script_read_line(ScriptCursor& cur, char (&line)[SCRIPT_LINE_MAX + 1]) {
    // Zeroing the whole buffer leaves the stored text NUL-terminated at any length. Example: from
    // a 300-character line the first 255 characters are stored and the other 45 are read past and
    // dropped.
    memset(line, 0, sizeof line);
    // False only when no characters remain; an empty line in the middle of the text still returns
    // true with an empty line.
    if (cur.pos >= cur.length) return false;
    size_t n = 0;
    while (cur.pos < cur.length) {
        char c = cur.text[cur.pos++];
        if (c == '\n' || c == '\r') break;
        // Characters past the line limit are dropped, never stored.
        if (n < SCRIPT_LINE_MAX) line[n++] = c;
    }
    return true;
}

namespace {
bool is_blank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

// Leading blanks are skipped, the key runs to the next space or tab, and the value is the rest
// after blanks, trailing ones kept. Example: "  start   2.5" gives key "start" and value "2.5".
void script_split_line(const char* line, std::string& key, std::string& value) {
    const char* p = line;
    while (is_blank(*p)) p++;
    const char* k = p;
    while (*p && !is_blank(*p)) p++;
    key.assign(k, p);
    while (is_blank(*p)) p++;
    value.assign(p);
}

// Spaces, tabs, commas and '{' separate numbers, and a number is a run of digits, '.' and '-'; any
// other character ends the scan. Example: "{1.5, -2, 3}" stores 3 values and the '}' stops it.
// Numbers beyond max are read past and dropped, and the error is reported once; the return value
// counts only stored numbers.
int script_parse_floats(const char* text, float* out, int max) {
    int count = 0;
    const char* p = text;
    bool overflow_reported = false;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == ',' || *p == '{') p++;
        const char* start = p;
        while ((*p >= '0' && *p <= '9') || *p == '.' || *p == '-') p++;
        if (p == start) return count;
        if (count >= max) {
            if (!overflow_reported) log_error("Script parser: too many floats in vector '%s'", text);
            overflow_reported = true;
            continue;
        }
        char number[64];
        size_t len = static_cast<size_t>(p - start);
        if (len >= sizeof number) len = sizeof number - 1;
        memcpy(number, start, len);
        number[len] = 0;
        float v = 0.0f;
        // A run that sscanf cannot read, such as a lone "-", leaves v at 0 and still stores it.
        sscanf(number, "%f", &v);
        out[count++] = v;
    }
}

// ===========================================================================
// Parser
// ===========================================================================

namespace {

// section is null until the first header, so every line before it is a configuration key;
// afterwards every line belongs to the most recent header.
struct ParseContext {
    const char* file;
    int line_number;
    Section* section;
    const char* request = nullptr;  // text from a request, not a file: its name
};

// A line in error, named by file and line, or by request and line.
void parse_error(const ParseContext& ctx, const char* message, const char* hint = nullptr) {
    if (ctx.request) {
        log_error("%s (request '%s', line %d)%s%s", message, ctx.request, ctx.line_number, hint ? "\n" : "",
                  hint ? hint : "");
    } else if (hint) {
        script_error_hint(message, ctx.file, ctx.line_number, hint);
    } else {
        script_error(message, ctx.file, ctx.line_number);
    }
}

// Takes the first word after '[' and drops its last character, so "[fade]" gives "fade". The
// section is created and listed before its type is checked, so in debug mode an unknown type still
// leaves a listed section with a negative type.
void parse_header(ParseContext& ctx, const char* line) {
    char word[SCRIPT_LINE_MAX + 1] = "";
    sscanf(line + 1, "%255s", word);
    size_t len = strlen(word);
    if (len > 0) word[len - 1] = 0;  // the closing bracket
    Section* s = new Section();
    s->script_file = ctx.file;
    s->script_line = ctx.line_number;
    section_list_add(s);
    ctx.section = s;
    log_trace("*************** %s ***************", word);
    s->type = section_type_find(word);
    if (s->type < 0) {
        // The header as written, and the type it was probably meant to be.
        const char* closest = section_type_closest(word);
        char hint[SCRIPT_LINE_MAX + 96];
        if (closest) {
            snprintf(hint, sizeof hint, "  '%s': did you mean '%s'?", line, closest);
        } else {
            snprintf(hint, sizeof hint, "  '%s' is not one of the %d section types", line, SECTION_TYPE_COUNT);
        }
        parse_error(ctx, "Unknown section type", hint);
    }
}

enum LineKind { K_ID, K_START, K_END, K_LAYER, K_BLEND, K_ALPHA, K_PARAM, K_STRING, K_SPLINE,
                K_ENABLED, K_UNKNOWN };

// Keywords first (ignoring case); otherwise the key's first character decides.
LineKind classify(const std::string& key) {
    static const struct { const char* name; LineKind kind; } keywords[] = {
        {"id", K_ID},         {"start", K_START},   {"end", K_END},       {"layer", K_LAYER},
        {"blend", K_BLEND},   {"alpha", K_ALPHA},   {"param", K_PARAM},   {"string", K_STRING},
        {"spline", K_SPLINE}, {"modify", K_UNKNOWN}, {"enabled", K_ENABLED},
    };
    for (const auto& k : keywords) {
        if (strcasecmp(key.c_str(), k.name) == 0) return k.kind;
    }
    // Keys that are not keywords are classed by their first character: "float1" reads as a
    // parameter, "cam" as a spline; an empty key counts as unknown.
    switch (key.empty() ? 0 : key[0]) {
        case 'c': return K_SPLINE;
        case 'f': return K_PARAM;
        case 's': return K_STRING;
        default: return K_UNKNOWN;  // 'm' (modify) included
    }
}

// A layer as "%i" reads it (decimal, 0x hexadecimal, 0 octal, text after
// the number ignored), refusing a number an int cannot hold.
bool parse_layer(const char* text, int& layer) {
    const char* p = text;
    while (isspace(static_cast<unsigned char>(*p))) p++;
    char* end = nullptr;
    errno = 0;
    const long long value = strtoll(p, &end, 0);
    if (end == p || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
    layer = static_cast<int>(value);
    return true;
}

void parse_section_line(ParseContext& ctx, const char* line, const std::string& key,
                        const std::string& value) {
    Section* s = ctx.section;
    const char* v = value.c_str();
    auto error = [&](const char* message) { parse_error(ctx, message); };

    switch (classify(key)) {
    case K_ID: {
        char word[SECTION_TEXT_MAX + 1];
        // Only the first word of the value becomes the id.
        if (sscanf(v, "%255s", word) == 1) s->id = word;
        break;
    }
    case K_START:
        if (sscanf(v, "%f", &s->start) != 1 || s->start < 0) {
            error("Invalid start");
        } else {
            log_trace("section start: %f", s->start);
        }
        break;
    case K_END:
        if (sscanf(v, "%f", &s->end) != 1) {
            error("Invalid end");
        } else {
            // The duration uses whatever start holds when the end line is read, so start should
            // come first. Example: start 2 and then end 5 give a duration of 3.
            s->duration = s->end - s->start;
            if (s->duration <= 0) {
                error("Invalid duration");
            } else {
                log_trace("section end: %f", s->end);
            }
        }
        break;
    case K_LAYER:
        if (!parse_layer(v, s->layer)) {
            error("Invalid layer");
        } else {
            log_trace("section layer: %i", s->layer);
        }
        break;
    case K_BLEND: {
        char src[SCRIPT_LINE_MAX + 1], dst[SCRIPT_LINE_MAX + 1];
        if (sscanf(v, "%255s %255s", src, dst) != 2) {
            error("Invalid blend");
            return;
        }
        s->blend_src = name_table_find(src, blend_factor_names, 15);
        s->blend_dst = name_table_find(dst, blend_factor_names, 15);
        // Blending is switched on even when a factor name is unknown; the error follows.
        s->blend_enabled = 1;
        if (s->blend_src == -1 || s->blend_dst == -1) {
            error("Invalid blend factor");
        } else {
            log_trace("section blending: source %i and destination %i", s->blend_src, s->blend_dst);
        }
        break;
    }
    case K_ALPHA: {
        char name[SCRIPT_LINE_MAX + 1];
        float from = 0, to = 0;
        int n = sscanf(v, "%255s %f %f", name, &from, &to);
        if (n < 2) {
            error("Invalid alpha");
            return;
        }
        s->alpha_func = name_table_find(name, alpha_func_names, 8);
        s->alpha_from = from;
        // With one value the alpha stays constant: "GREATER 0.5" sets from and to both to 0.5.
        s->alpha_to = n == 3 ? to : from;
        s->alpha_enabled = 1;
        if (s->alpha_func == -1) {
            error("Invalid alpha function");
        } else {
            log_trace("section alpha: from %f to %f", s->alpha_from, s->alpha_to);
        }
        break;
    }
    case K_PARAM: {
        // Each param line appends all its numbers. When fewer slots remain than the line holds, as
        // many as fit are stored and the error is then reported.
        if (s->param_count >= SECTION_MAX_PARAMS) {
            error("Too many params");
            return;
        }
        float numbers[SECTION_MAX_PARAMS];
        int n = script_parse_floats(v, numbers, SECTION_MAX_PARAMS);
        int room = SECTION_MAX_PARAMS - s->param_count;
        int stored = n < room ? n : room;
        for (int i = 0; i < stored; i++) s->params[s->param_count++] = numbers[i];
        if (stored < n) {
            error("Too many params");
            return;
        }
        log_trace("section parameter: %s = %f (%i found)", key.c_str(),
                  s->param_count > 0 ? s->params[s->param_count - 1] : 0.0f, n);
        break;
    }
    case K_STRING:
        if (s->string_count >= SECTION_MAX_STRINGS) {
            error("Too many strings");
            return;
        }
        // The whole value is stored, inner spaces included.
        s->strings[s->string_count++] = value;
        log_trace("found string \"%s\"", v);
        break;
    case K_SPLINE: {
        if (s->spline_count >= SECTION_MAX_SPLINES) {
            error("Too many splines");
            return;
        }
        char name[SCRIPT_LINE_MAX + 1];
        float duration = 0;
        int n = sscanf(v, "%255s %f", name, &duration);
        // An empty value makes sscanf return EOF rather than 0, and that is refused here too.
        if (n != 1 && n != 2) {
            error("Invalid spline");
            return;
        }
        int i = s->spline_count++;
        s->spline_files[i] = name;
        // Without an explicit duration a spline takes the section's duration as it stands when
        // this line is read.
        s->spline_durations[i] = n == 2 ? duration : s->duration;
        log_trace("section: found spline");
        break;
    }
    case K_ENABLED:
        // "%i" accepts hexadecimal and octal as well; a value that does not parse leaves enabled
        // unchanged.
        if (sscanf(v, "%i", &s->enabled) == 1) log_trace("section enabled state: %i", s->enabled);
        break;
    case K_UNKNOWN:
        // `modify`, keys starting with 'm' and every other key.
        log_trace("Examined line: \"%s\" but ", line);
        error("unknown section variable was found");
        break;
    }
}

}  // namespace

namespace {

void parse_text(const char* text, size_t length, ParseContext& ctx) {
    // Text past an embedded NUL byte is not script text.
    length = strnlen(text, length);
    ScriptCursor cur{text, 0, length};
    char line[SCRIPT_LINE_MAX + 1];
    std::string key, value;
    while (script_read_line(cur, line)) {
        char first = line[0];
        // Blank lines and lines starting with ';' are skipped, but they still count toward the
        // line numbers in error messages.
        if (first == 0 || first == ';' || first == '\n' || first == '\r') {
            // comment or blank line
        } else if (first == '[') {
            parse_header(ctx, line);
        } else {
            script_split_line(line, key, value);
            // Before any header, a line must name a configuration key; config_set reports whether
            // the key exists.
            if (!ctx.section) {
                if (config_set(key.c_str(), value.c_str())) {
                    log_trace("done.\n");
                } else {
                    parse_error(ctx, "Unknown variable");
                }
            } else {
                parse_section_line(ctx, line, key, value);
            }
        }
        // Every line read is counted, so errors name lines as counted from 1 in the text.
        ctx.line_number++;
    }
}

}  // namespace

void script_parse(const char* text, size_t length, const char* file_name) {
    // A null file name is recorded as an empty one.
    ParseContext ctx{file_name ? file_name : "", 1, nullptr};
    parse_text(text, length, ctx);
}

void script_parse_request(const char* text, size_t length, const char* request) {
    // A null request still takes the request form of error messages, with an empty name.
    ParseContext ctx{"", 1, nullptr, request ? request : ""};
    parse_text(text, length, ctx);
}
