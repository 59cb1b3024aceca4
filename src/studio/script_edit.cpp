// Text-preserving section edits; see script_edit.h.
#include "studio/script_edit.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// One line as the parser sees it: [begin, end) of its characters, then the
// one character that ended it (none for the last line of a text without a
// final line end).
struct Line {
    size_t begin, end;
    bool ended;
};

std::vector<Line> split_lines(const std::string& text) {
    std::vector<Line> lines;
    size_t begin = 0;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\n' || text[i] == '\r') {
            lines.push_back({begin, i, true});
            begin = i + 1;
        }
    }
    if (begin < text.size()) lines.push_back({begin, text.size(), false});
    return lines;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

enum Field { F_START, F_END, F_LAYER, F_ENABLED, F_COUNT };
const char* const FIELD_KEYS[F_COUNT] = {"start", "end", "layer", "enabled"};

// Where a key line's value starts, and its key; false for lines the parser
// ignores.
bool key_line(const std::string& text, const Line& l, std::string& key, size_t& value_at) {
    if (l.begin == l.end) return false;
    const char first = text[l.begin];
    if (first == ';' || first == '[') return false;
    size_t p = l.begin;
    while (p < l.end && is_blank(text[p])) p++;
    const size_t k = p;
    while (p < l.end && !is_blank(text[p])) p++;
    key.assign(text, k, p - k);
    while (p < l.end && is_blank(text[p])) p++;
    value_at = p;
    return true;
}

// The end of the number a value starts with, as the parser reads it (a
// float for times, an integer with C prefixes for layer and enabled);
// `value_at` itself when the value holds no number.
size_t number_end(const std::string& text, size_t value_at, size_t line_end, bool integer) {
    const std::string value = text.substr(value_at, line_end - value_at);
    const char* s = value.c_str();
    char* end = nullptr;
    if (integer) {
        strtoll(s, &end, 0);
    } else {
        strtod(s, &end);
    }
    return value_at + static_cast<size_t>(end - s);
}

// The line ending the header uses ("\r\n" for a CR followed by LF), else the
// file's first one, else "\n".
std::string line_ending(const std::string& text, const Line& header) {
    size_t at = header.end;
    if (!header.ended) {
        at = text.find_first_of("\r\n");
        if (at == std::string::npos) return "\n";
    }
    if (text[at] == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? "\r\n" : "\r";
    return "\n";
}

}  // namespace

std::string script_seconds_text(double seconds) {
    if (!std::isfinite(seconds)) seconds = 0;
    char buffer[64];
    snprintf(buffer, sizeof buffer, "%.6f", seconds);
    std::string s = buffer;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

bool script_edit_section(const std::string& text, int header_line, const SectionEdit& edit, std::string& out,
                         std::string& error) {
    const std::vector<Line> lines = split_lines(text);
    if (header_line < 1 || static_cast<size_t>(header_line) > lines.size() ||
        lines[header_line - 1].begin == lines[header_line - 1].end || text[lines[header_line - 1].begin] != '[') {
        error = "line " + std::to_string(header_line) + " is not a section header";
        return false;
    }
    const size_t header = static_cast<size_t>(header_line - 1);

    // The last line of each key within the section, and its first key line
    // (whose indentation added lines copy).
    long found[F_COUNT] = {-1, -1, -1, -1};
    size_t value_at[F_COUNT] = {};
    long first_key_line = -1;
    for (size_t i = header + 1; i < lines.size(); i++) {
        const Line& l = lines[i];
        if (l.begin < l.end && text[l.begin] == '[') break;
        std::string key;
        size_t at = 0;
        if (!key_line(text, l, key, at)) continue;
        if (first_key_line < 0) first_key_line = static_cast<long>(i);
        for (int f = 0; f < F_COUNT; f++) {
            if (strcasecmp(key.c_str(), FIELD_KEYS[f]) == 0) {
                found[f] = static_cast<long>(i);
                value_at[f] = at;
            }
        }
    }

    const bool wanted[F_COUNT] = {edit.has_start, edit.has_end, edit.has_layer, edit.has_enabled};
    const std::string values[F_COUNT] = {script_seconds_text(edit.start), script_seconds_text(edit.end),
                                         std::to_string(edit.layer), edit.enabled ? "1" : "0"};

    // Replacements and insertions, applied from the end of the text backwards.
    struct Replacement {
        size_t from, to;
        std::string text;
    };
    std::vector<Replacement> changes;
    const std::string eol = line_ending(text, lines[header]);
    std::string indent;
    if (first_key_line >= 0) {
        const Line& l = lines[first_key_line];
        size_t p = l.begin;
        while (p < l.end && is_blank(text[p])) p++;
        indent.assign(text, l.begin, p - l.begin);
    }
    // After a line and its ending (both characters of a CR LF pair).
    auto after = [&](size_t index) {
        const Line& l = lines[index];
        if (!l.ended) return l.end;
        size_t at = l.end + 1;
        if (text[l.end] == '\r' && at < text.size() && text[at] == '\n') at++;
        return at;
    };
    auto line_text = [&](int f) { return indent + FIELD_KEYS[f] + " " + values[f]; };
    // A line added after `index`: at the end of a text without a final line
    // end, the ending goes before it instead.
    auto add_after = [&](size_t index, const std::string& added) {
        if (lines[index].ended) {
            changes.push_back({after(index), after(index), added + eol});
        } else {
            changes.push_back({lines[index].end, lines[index].end, eol + added});
        }
    };

    std::vector<std::string> after_header_lines;
    for (int f = 0; f < F_COUNT; f++) {
        if (!wanted[f]) continue;
        if (found[f] >= 0) {
            const Line& l = lines[found[f]];
            const size_t from = value_at[f];
            size_t to = number_end(text, from, l.end, f == F_LAYER || f == F_ENABLED);
            if (to == from) to = l.end;  // no number: the whole value goes
            // "start" alone on its line needs a blank before the number.
            const bool needs_blank = from == l.begin || !is_blank(text[from - 1]);
            changes.push_back({from, to, (needs_blank ? " " : "") + values[f]});
        } else if (f == F_END && found[F_START] >= 0) {
            add_after(static_cast<size_t>(found[F_START]), line_text(f));
        } else {
            after_header_lines.push_back(line_text(f));
        }
    }
    if (!after_header_lines.empty()) {
        if (lines[header].ended) {
            std::string block;
            for (const std::string& l : after_header_lines) block += l + eol;
            changes.push_back({after(header), after(header), block});
        } else {
            std::string block;
            for (const std::string& l : after_header_lines) block += eol + l;
            changes.push_back({lines[header].end, lines[header].end, block});
        }
    }

    // Applied from the last position backwards, so that earlier positions
    // stay valid; at one position the change made first ends up first.
    std::vector<size_t> order(changes.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return changes[a].from != changes[b].from ? changes[a].from > changes[b].from : a > b;
    });
    std::string result = text;
    for (size_t i : order) {
        const Replacement& r = changes[i];
        result.replace(r.from, r.to - r.from, r.text);
    }
    out.swap(result);
    return true;
}
