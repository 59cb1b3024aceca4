// Spline files and their evaluation over a section's life.
//
// A spline file holds one key per line (up to 16 values, no times); the loader
// spreads the keys evenly over a duration and `spline_eval` interpolates them
// with Hermite segments and Kochanek-Bartels tangents (Catmull-Rom as loaded).
#pragma once

#include <string>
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
// spline_parse with each format error handed to `report` (with `user`), in
// the words log_error would print, instead of going to the log: for tools
// that must carry on whatever the file holds.
using SplineReport = void (*)(void* user, const char* message);
Spline* spline_parse_report(const char* text, size_t length, const char* path, SplineReport report, void* user);
inline void spline_free(Spline* spline) { delete spline; }

// ---------------------------------------------------------------------------
// Editing (pure): curves sampled for drawing, keys changed in the file's text.
// ---------------------------------------------------------------------------

// A spline's curves, evaluated by spline_eval at evenly spaced times.
struct SplineSamples {
    int channel_count = 0;
    float duration = 0;               // seconds
    std::vector<float> key_times;     // seconds, one per key
    std::vector<float> key_values;    // key k, channel c at [k * channel_count + c]
    std::vector<float> times;         // seconds: `points` times from 0 to the duration, both included
    std::vector<float> values;        // channel c, point i at [c * times.size() + i]
};

// Samples a spline whose keys are spread (spline_set_duration) at `points`
// times (at least 2; fewer are taken as 2) from 0 to its duration.
SplineSamples spline_sample(const Spline& spline, int points);

// Parses spline text, spreads its keys over `duration` seconds as the loader
// does and samples it. Format errors go to `errors` in the engine's words;
// the samples then show what the engine would play.
SplineSamples spline_sample_text(const std::string& text, const char* path, float duration, int points,
                                 std::vector<std::string>& errors);

enum SplineEditKind {
    SPLINE_EDIT_SET,     // key `key` gets `values`
    SPLINE_EDIT_ADD,     // a key with `values` is put at position `key` (0..key count)
    SPLINE_EDIT_DELETE,  // key `key` goes
    SPLINE_EDIT_MOVE,    // key `key` moves to position `to` of the keys without it, with `values` (empty: kept)
};

struct SplineEdit {
    SplineEditKind kind = SPLINE_EDIT_SET;
    int key = 0;                // key number (0-based, file order) before this edit
    int to = 0;                 // SPLINE_EDIT_MOVE only
    std::vector<float> values;  // one per channel
};

// Applies `edits` in order to the text of a spline file and writes the result
// to `out`. A key's time is its place in the file (keys are spread evenly), so
// moving a key in time is moving its line among the keys. Every line an edit
// does not touch is kept byte for byte (comments, spacing, line endings); a
// changed key line keeps its own separators and braces, a new one copies
// those of its neighbour and the file's line ending; numbers are written in
// the fewest decimals that read back as the same float. Returns false, with
// `error` in words and `out` untouched, for a key that does not exist, a
// count of values other than the channel count, a value that is not finite,
// or a key on a line too long for the reader (more than 511 characters).
bool spline_edit_text(const std::string& text, const std::vector<SplineEdit>& edits, std::string& out,
                      std::string& error);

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

// Samples spline entry n of a section as the loader would load it (its file
// through the data folder, spread over its spline duration). False with
// `error` ("Error loading 'F'" or the format errors) when the file cannot be
// read or parsed cleanly; the samples are then of what could be read.
bool section_spline_samples(const Section& s, int n, int points, SplineSamples& out, std::string& error);
