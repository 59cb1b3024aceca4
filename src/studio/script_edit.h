// Text-preserving edits of a script: a section's `start`, `end`, `layer` and
// `enabled` lines rewritten in place, every other byte of the file kept
// (comments, order, spacing, tabs, line endings). Pure: text in, text out.
#pragma once

#include <string>

// What to change in one section; fields without their flag stay as written.
struct SectionEdit {
    bool has_start = false, has_end = false, has_layer = false, has_enabled = false;
    double start = 0, end = 0;  // seconds
    int layer = 0;
    bool enabled = true;
};

// Rewrites the lines of the section whose header is line `header_line`
// (1-based, counted as the engine's parser counts: every '\n' or '\r' ends a
// line) of `text` into `out`. For each field asked for, the section's last
// line with that key (the one the parser keeps) gets the new number in place
// of the old one; what follows the number on the line stays. A missing line
// is added: `start`, `layer` and `enabled` right after the header, `end`
// right after the `start` line (the parser takes the duration from the start
// read before it), with the file's line ending and the indentation of the
// section's other lines. False, with `error`, when that line is no section
// header; `out` is then untouched.
bool script_edit_section(const std::string& text, int header_line, const SectionEdit& edit, std::string& out,
                         std::string& error);

// Seconds as a script writes them: at most six decimals, no trailing zeros
// ("12.5", "3", "0.46875").
std::string script_seconds_text(double seconds);
