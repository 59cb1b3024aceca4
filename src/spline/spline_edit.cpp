// Splines for editing: curves sampled with spline_eval, and key edits
// written into a spline file's own text with every other byte kept.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "spline/spline.h"
#include "spline/spline_internal.h"

// ---------------------------------------------------------------------------
// Sampling
// ---------------------------------------------------------------------------

SplineSamples spline_sample(const Spline& spline, int points) {
    if (points < 2) points = 2;
    SplineSamples out;
    const int channels = spline.channel_count < SPLINE_MAX_CHANNELS ? spline.channel_count : SPLINE_MAX_CHANNELS;
    out.channel_count = channels;
    out.duration = spline.duration;
    for (const SplineKey& k : spline.keys) {
        out.key_times.push_back(k.time);
        out.key_values.insert(out.key_values.end(), k.values, k.values + channels);
    }
    const size_t n = static_cast<size_t>(points);
    out.times.resize(n);
    out.values.assign(static_cast<size_t>(channels) * n, 0.0f);
    float value[SPLINE_MAX_CHANNELS] = {};
    for (size_t i = 0; i < n; i++) {
        // The last point is the duration itself, not a sum that rounds short of it.
        const float t = i + 1 == n ? spline.duration : spline.duration * static_cast<float>(i) / (points - 1);
        out.times[i] = t;
        spline_eval(spline, value, t);
        for (int c = 0; c < channels; c++) out.values[static_cast<size_t>(c) * n + i] = value[c];
    }
    return out;
}

SplineSamples spline_sample_text(const std::string& text, const char* path, float duration, int points,
                                 std::vector<std::string>& errors) {
    Spline* spline = spline_parse_report(
        text.data(), text.size(), path,
        [](void* user, const char* message) { static_cast<std::vector<std::string>*>(user)->push_back(message); },
        &errors);
    spline_set_duration(*spline, duration);
    SplineSamples out = spline_sample(*spline, points);
    spline_free(spline);
    return out;
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

namespace {

// The longest key line the reader reads whole: its ending counts in its 511 characters.
constexpr size_t SPLINE_BODY_MAX = SPLINE_LINE_SIZE - 2;

// A piece of the file as the reader cuts it: at most 511 characters, ending
// after '\n' or '\r'. A CR-LF pair is kept as one ending.
struct SplineLine {
    std::string body;  // without the ending
    std::string end;   // "", "\n", "\r" or "\r\n"
    bool cut = false;  // the reader cut it short: the file's line goes on in the next piece
    bool rest = false; // the rest of a line the reader cut
    bool key = false;  // the reader reads a key from it
};

std::vector<SplineLine> spline_lines(const std::string& text) {
    std::vector<SplineLine> lines;
    const size_t size = text.size();
    size_t pos = 0;
    bool rest = false;
    while (pos < size) {
        SplineLine line;
        size_t stored = 0;
        while (stored < SPLINE_LINE_SIZE - 1 && pos < size) {
            const char c = text[pos++];
            stored++;
            if (c == '\n' || c == '\r') {
                line.end = c;
                break;
            }
            line.body += c;
        }
        if (line.end == "\r" && pos < size && text[pos] == '\n') {
            line.end = "\r\n";  // the reader's next piece is this lone '\n': an empty line
            pos++;
        }
        const char first = line.body.empty() ? line.end[0] : line.body[0];
        line.key = first != ';' && first != '\n' && first != '\r';
        line.rest = rest;
        line.cut = line.end.empty() && pos < size;
        rest = line.cut;
        lines.push_back(line);
    }
    return lines;
}

// The fewest decimals that read back (as the reader reads: "%f") as the same
// float; never an exponent, which the reader would stop at.
std::string spline_number(float v) {
    if (v == 0) return "0";
    char text[128];
    for (int decimals = 0; decimals <= 60; decimals++) {
        snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(v));
        if (strtof(text, nullptr) == v) break;
    }
    return text;
}

// `body` with its numbers replaced by `values`: separators, braces and what
// follows the numbers kept; missing numbers added with the line's separator,
// numbers beyond the values dropped with their separators.
std::string spline_restyle(const std::string& body, const std::vector<float>& values) {
    SplineToken tokens[SPLINE_MAX_CHANNELS + 1];
    int count = spline_line_tokens(body.data(), body.size(), tokens, SPLINE_MAX_CHANNELS + 1);
    if (count > SPLINE_MAX_CHANNELS + 1) count = SPLINE_MAX_CHANNELS + 1;
    std::string separator = " ";
    if (count >= 2) separator = body.substr(tokens[0].end, tokens[1].begin - tokens[0].end);
    if (count == 0) {
        // A key line without numbers: the values go after its leading separators.
        size_t lead = 0;
        while (lead < body.size() && (body[lead] == ' ' || body[lead] == '\t' || body[lead] == ',' ||
                                      body[lead] == '{'))
            lead++;
        std::string out = body.substr(0, lead);
        for (size_t i = 0; i < values.size(); i++) out += (i ? separator : "") + spline_number(values[i]);
        if (lead < body.size()) out += " " + body.substr(lead);
        return out;
    }
    std::string out = body.substr(0, tokens[0].begin);
    const int kept = static_cast<int>(values.size()) < count ? static_cast<int>(values.size()) : count;
    for (int i = 0; i < static_cast<int>(values.size()); i++) {
        if (i > 0) out += i < kept ? body.substr(tokens[i - 1].end, tokens[i].begin - tokens[i - 1].end) : separator;
        out += spline_number(values[static_cast<size_t>(i)]);
    }
    return out + body.substr(tokens[count - 1].end);
}

int spline_line_values(const SplineLine& line) {
    SplineToken tokens[1];
    const int count = spline_line_tokens(line.body.data(), line.body.size(), tokens, 0);
    return count < SPLINE_MAX_CHANNELS ? count : SPLINE_MAX_CHANNELS;
}

// The file being edited: its pieces, which of them hold keys, and its channels.
struct SplineText {
    std::vector<SplineLine> lines;
    std::string ending = "\n";  // the file's own line ending, for new lines
    int channels = 0;

    explicit SplineText(const std::string& text) : lines(spline_lines(text)) {
        for (const SplineLine& l : lines) {
            if (!l.end.empty()) {
                ending = l.end;
                break;
            }
        }
        for (const SplineLine& l : lines) {
            if (l.key && spline_line_values(l) > 0) {
                channels = spline_line_values(l);
                break;
            }
        }
    }

    int key_count() const {
        int n = 0;
        for (const SplineLine& l : lines) n += l.key;
        return n;
    }
    // The piece holding key `key`; lines.size() past the last.
    size_t key_line(int key) const {
        for (size_t i = 0; i < lines.size(); i++) {
            if (lines[i].key && key-- == 0) return i;
        }
        return lines.size();
    }
    // Where a key put at `position` goes: before the key now there, or just
    // after the last key (before comments that close the file).
    // Never inside a line the reader cut in pieces: lines.size() + 1 when
    // the place is between two keys of such a line.
    size_t insert_line(int position) const {
        size_t at = lines.size();
        if (position < key_count()) {
            at = key_line(position);
            return lines[at].rest ? lines.size() + 1 : at;
        }
        for (size_t i = lines.size(); i > 0; i--) {
            if (lines[i - 1].key) {
                at = i;
                break;
            }
        }
        while (at < lines.size() && lines[at].rest) at++;
        return at;
    }
    // The line whose separators and braces a new key copies.
    std::string neighbour_body(int position) const {
        const int n = key_count();
        if (n == 0) return std::string();
        const SplineLine& line = lines[key_line(position < n ? position : n - 1)];
        return line.cut || line.rest ? std::string() : line.body;
    }
    std::string text() {
        // Every piece but the last needs an ending: one that had none (the
        // file's last line) gets the file's own when lines follow it now.
        std::string out;
        for (size_t i = 0; i < lines.size(); i++) {
            if (lines[i].end.empty() && !lines[i].cut && i + 1 < lines.size()) lines[i].end = ending;
            out += lines[i].body + lines[i].end;
        }
        return out;
    }
};

bool spline_edit_long_line(int key, std::string& error) {
    error = "key " + std::to_string(key) + " is on a line longer than " + std::to_string(SPLINE_LINE_SIZE - 1) +
            " characters";
    return false;
}

bool spline_edit_check(const SplineText& file, const SplineEdit& edit, std::string& error) {
    const int n = file.key_count();
    const bool adds = edit.kind == SPLINE_EDIT_ADD;
    if (edit.key < 0 || edit.key > n || (!adds && edit.key == n)) {
        error = "key " + std::to_string(edit.key) + " does not exist (the file has " + std::to_string(n) + " keys)";
        return false;
    }
    if (edit.kind == SPLINE_EDIT_MOVE && (edit.to < 0 || edit.to > n - 1)) {
        error = "key " + std::to_string(edit.key) + " cannot move to place " + std::to_string(edit.to) +
                " (the file has " + std::to_string(n) + " keys)";
        return false;
    }
    if (!adds) {
        const SplineLine& line = file.lines[file.key_line(edit.key)];
        if (line.cut || line.rest) return spline_edit_long_line(edit.key, error);
    }
    const bool has_values = edit.kind == SPLINE_EDIT_SET || adds || !edit.values.empty();
    if (edit.kind == SPLINE_EDIT_DELETE || !has_values) return true;
    const int channels = file.channels > 0 ? file.channels : SPLINE_MAX_CHANNELS;
    const int count = static_cast<int>(edit.values.size());
    if (count == 0 || count > channels || (file.channels > 0 && count != file.channels)) {
        error = "key " + std::to_string(edit.key) + " has " + std::to_string(count) + " values, the spline has " +
                (file.channels > 0 ? std::to_string(file.channels) : std::string("1 to 16")) + " channels";
        return false;
    }
    for (float v : edit.values) {
        if (!std::isfinite(v)) {
            error = "key " + std::to_string(edit.key) + " has a value that is not a finite number";
            return false;
        }
    }
    return true;
}

}  // namespace

bool spline_edit_text(const std::string& text, const std::vector<SplineEdit>& edits, std::string& out,
                      std::string& error) {
    SplineText file(text);
    for (const SplineEdit& edit : edits) {
        if (!spline_edit_check(file, edit, error)) return false;
        switch (edit.kind) {
            case SPLINE_EDIT_SET: {
                SplineLine& line = file.lines[file.key_line(edit.key)];
                line.body = spline_restyle(line.body, edit.values);
                if (line.body.size() > SPLINE_BODY_MAX) return spline_edit_long_line(edit.key, error);
                break;
            }
            case SPLINE_EDIT_ADD: {
                const size_t at = file.insert_line(edit.key);
                if (at > file.lines.size()) return spline_edit_long_line(edit.key, error);
                SplineLine line;
                line.body = spline_restyle(file.neighbour_body(edit.key), edit.values);
                if (line.body.size() > SPLINE_BODY_MAX) line.body = spline_restyle(std::string(), edit.values);
                line.end = file.ending;
                line.key = true;
                file.lines.insert(file.lines.begin() + static_cast<long>(at), line);
                break;
            }
            case SPLINE_EDIT_DELETE:
                file.lines.erase(file.lines.begin() + static_cast<long>(file.key_line(edit.key)));
                break;
            case SPLINE_EDIT_MOVE: {
                const size_t at = file.key_line(edit.key);
                SplineLine line = file.lines[at];
                if (!edit.values.empty()) line.body = spline_restyle(line.body, edit.values);
                if (line.body.size() > SPLINE_BODY_MAX) return spline_edit_long_line(edit.key, error);
                if (line.end.empty()) line.end = file.ending;
                file.lines.erase(file.lines.begin() + static_cast<long>(at));
                const size_t to = file.insert_line(edit.to);
                if (to > file.lines.size()) return spline_edit_long_line(edit.to, error);
                file.lines.insert(file.lines.begin() + static_cast<long>(to), line);
                break;
            }
        }
        if (file.channels == 0 && !edit.values.empty()) file.channels = static_cast<int>(edit.values.size());
    }
    out = file.text();
    return true;
}
