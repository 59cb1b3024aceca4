// A small JSON reader for the glTF scene reader: the whole text into a tree of
// values, with the byte offset and line of the first mistake. Numbers are
// doubles; strings are kept as UTF-8 bytes with their escapes decoded.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

struct JsonValue {
    enum Kind { NUL, BOOLEAN, NUMBER, STRING, ARRAY, OBJECT };
    Kind kind = NUL;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;                            // ARRAY
    std::vector<std::pair<std::string, JsonValue>> members;  // OBJECT, in file order

    // The member named `key` of an object; null for other kinds or when absent.
    const JsonValue* get(const char* key) const;
    bool is_object() const { return kind == OBJECT; }
    bool is_array() const { return kind == ARRAY; }
    bool is_number() const { return kind == NUMBER; }
    bool is_string() const { return kind == STRING; }
};

// Nesting deeper than this is refused (a glTF file needs about eight levels).
constexpr int JSON_DEPTH_MAX = 64;

// Parses the whole of `text` (one value, blanks around it). False with
// `error` saying what is wrong and where ("line 3: ...") on bad input.
bool json_parse(const char* text, size_t size, JsonValue& out, std::string& error);
