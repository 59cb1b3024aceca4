// The script parser: configuration lines and section blocks, from text.
// Pure: no platform; reading script files is the file layer's (core/files.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// ===========================================================================
// Scripts
// ===========================================================================

extern const struct NameValue {
    const char* name;
    int32_t value;
} blend_factor_names[15], alpha_func_names[8];

int name_table_find(const char* name, const NameValue* table, int count);

// Parser position, passed along so that several texts can be parsed at once.
struct ScriptCursor {
    const char* text;  // whole text
    size_t pos;        // next character to read
    size_t length;
};

constexpr int SCRIPT_LINE_MAX = 255;
// Copies the next line into `line` (zeroed, at most SCRIPT_LINE_MAX characters,
// the rest of an over-long line is skipped). Returns false at the end of the text.
bool script_read_line(ScriptCursor& cur, char (&line)[SCRIPT_LINE_MAX + 1]);
void script_split_line(const char* line, std::string& key, std::string& value);
int script_parse_floats(const char* text, float* out, int max);
// Parses one script text; sections go to the front of section_list. Returns the
// sections created, most recent first (they are also in section_list).
void script_parse(const char* text, size_t length, const char* file_name);
// Script text that came in a request rather than from a file (the editor's
// "section new"): its errors name the request, as "Invalid layer (request
// 'section new', line 2)", and its sections have no script file.
void script_parse_request(const char* text, size_t length, const char* request);

