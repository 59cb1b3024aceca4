// What the spline parser and the spline writer share: the number runs of a
// key line, found as the float-vector reader finds them.
#pragma once

#include <cstddef>

struct SplineToken {
    size_t begin, end;  // byte offsets in the line: [begin, end)
};

// The number runs of a key line of `length` bytes: blanks, tabs, commas and
// '{' separate them, a run is made of 0-9, '.' and '-', and the first other
// character ends the line's numbers. Stores at most `max` runs in `out`;
// returns how many the line holds.
int spline_line_tokens(const char* line, size_t length, SplineToken* out, int max);
