// Spline files and their evaluation over a section's life.
//
// A spline file holds one key per line (up to 16 values, no times); the loader
// spreads the keys evenly over a duration and `spline_eval` interpolates them
// with Hermite segments and Kochanek-Bartels tangents (Catmull-Rom as loaded).
#pragma once

#include <vector>

#include <cstddef>

#include "core/section.h"

constexpr int SPLINE_MAX_CHANNELS = 16;
constexpr int SPLINE_LINE_SIZE = 512;  // bytes of the line buffer, terminator included

struct SplineKey {
    float values[SPLINE_MAX_CHANNELS] = {};  // only the first channel_count are meaningful
    float tension = 0;
    float continuity = 0;
    float bias = 0;
    int linear = 0;  // the segment that ends at this key is a straight blend
    float time = 0;  // seconds
};

struct Spline {
    std::vector<SplineKey> keys;  // file order
    float duration = 0;           // seconds, time of the last key
    int channel_count = 0;        // 0..16, fixed by the first key line
    bool times_sorted = true;     // key times never decrease (kept by spline_set_duration)

    int key_count() const { return static_cast<int>(keys.size()); }
};

// Pure part (library vantor_spline): parsing from text and evaluation.

// Parses the text of a spline file (`length` bytes). Lines are read as the
// file reader reads them: at most SPLINE_LINE_SIZE - 1 characters, ending
// after '\n' or '\r'; a line starting with ';', '\n' or '\r' is skipped.
// Format errors are reported through log_error naming `path`, and the spline
// holds what was read. Key times are all 0 until spline_set_duration.
Spline* spline_parse(const char* text, size_t length, const char* path);
inline void spline_free(Spline* spline) { delete spline; }

// File part (library vantor_spline_files): reading through the data folder
// and the section glue.

// Reads a spline file through the data folder. Returns a new spline owned by
// the caller (release with spline_free), or null when the file cannot be opened
// ("Error loading '%s'"). Format errors are reported and the spline is still
// returned with what was read. Key times are all 0 until spline_set_duration.
Spline* spline_load(const char* path);

// Sets the duration and spreads the keys: key j of n at duration / (n - 1) * j.
void spline_set_duration(Spline& spline, float duration);

// Writes channel_count values into `out` (room for 16) for time t (seconds).
// Pure: no allocation, no logging. A spline without keys leaves `out` as it is.
// A time before the first key continues the first segment; after the last key
// gives the last key. A zero-length segment (duration 0) gives its start key at
// or before the segment's time and its end key after it.
void spline_eval(const Spline& spline, float* out, float t);

// Loads every spline file of a section and spreads its keys over the section's
// spline_durations; stops at the first failure, leaving that entry and the
// later ones without a spline. Splines already loaded are replaced.
void section_load_splines(Section* s);

// Re-times a section's splines after its start or end moved: every entry's
// duration becomes the section's duration and the files are loaded again.
// Does nothing for a section without spline entries.
void section_retime_splines(Section* s);

// Evaluates spline entry n of current_section at time t into `out`; an entry
// without a spline gives "Spline not found for section %s" and leaves `out`.
void section_spline(int n, float t, float* out);
