// Spline files through the data folder, and the section glue: loading a
// section's splines and evaluating them over its life.
#include <string>

#include "files/files.h"
#include "core/log.h"
#include "spline/spline.h"

// Reads the whole file in one call, capped at SPLINE_FILE_MAX bytes, then parses it with the path
// kept for messages. Any read failure logs a line and returns null.
Spline* spline_load(const char* path) {
    // One read of the whole file: a line-by-line read costs a system call per
    // character on plain files.
    std::string text;
    const DataFileStatus read = data_file_load(path, text, SPLINE_FILE_MAX);
    // A missing file logs only its path; every other failed status adds the reason text from
    // data_file_status_text.
    if (read == DATA_FILE_MISSING) {
        log_error("Error loading '%s'", path);
        return nullptr;
    }
    if (read != DATA_FILE_OK) {
        log_error("Error loading '%s': %s", path, data_file_status_text(read, SPLINE_FILE_MAX).c_str());
        return nullptr;
    }
    return spline_parse(text.data(), text.size(), path);
}

// ---------------------------------------------------------------------------
// Sections
// ---------------------------------------------------------------------------

namespace {

// Clamps spline_count to the range 0..SECTION_MAX_SPLINES. A negative count gives 0, and a count
// above the maximum only reaches the first SECTION_MAX_SPLINES entries of the per-spline arrays.
int section_spline_entries(const Section* s) {
    if (s->spline_count < 0) return 0;
    return s->spline_count < SECTION_MAX_SPLINES ? s->spline_count : SECTION_MAX_SPLINES;
}

}  // namespace

void section_load_splines(Section* s) {
    if (!s) return;
    // Set before any spline is stored, so whatever later releases the section's splines uses the
    // same freeing function.
    s->spline_deleter = spline_free;
    const int count = section_spline_entries(s);
    for (int i = 0; i < count; i++) {
        Spline* spline = spline_load(s->spline_files[i].c_str());
        // On the first file that fails, slot i and every slot after it are freed and emptied, and
        // loading stops. Slots before i keep the splines loaded in this pass.
        if (!spline) {
            for (int j = i; j < SECTION_MAX_SPLINES; j++) {
                spline_free(s->splines[j]);
                s->splines[j] = nullptr;
            }
            return;
        }
        // Each spline is stretched to its duration before it takes the slot, and the slot's
        // previous spline is freed first.
        spline_set_duration(*spline, s->spline_durations[i]);
        spline_free(s->splines[i]);
        s->splines[i] = spline;
    }
}

// Gives every spline the section's own duration, then reloads all the files from disk with that
// duration.
void section_retime_splines(Section* s) {
    if (!s || s->spline_count <= 0) return;
    const int count = section_spline_entries(s);
    for (int i = 0; i < count; i++) s->spline_durations[i] = s->duration;
    section_load_splines(s);
}

void section_spline(int n, float t, float* out) {
    const Section* s = current_section;
    // Covers an index out of range and a slot left empty by a failed load; `out` is left untouched
    // in either case.
    if (!s || n < 0 || n >= section_spline_entries(s) || !s->splines[n]) {
        log_error("Spline not found for section %s", s ? s->id.c_str() : "");
        return;
    }
    spline_eval(*s->splines[n], out, t);
}

// Reads and samples the file afresh instead of using the loaded spline, so it works even when the
// section's load failed. Returns true only when the sampler reported no errors.
bool section_spline_samples(const Section& s, int n, int points, SplineSamples& out, std::string& error) {
    out = SplineSamples();
    if (n < 0 || n >= section_spline_entries(&s)) {
        error = "Spline not found for section " + s.id;
        return false;
    }
    const std::string& path = s.spline_files[n];
    std::string text;
    const DataFileStatus read = data_file_load(path.c_str(), text, SPLINE_FILE_MAX);
    if (read != DATA_FILE_OK) {
        error = "Error loading '" + path + "'";
        if (read != DATA_FILE_MISSING) error += ": " + data_file_status_text(read, SPLINE_FILE_MAX);
        return false;
    }
    std::vector<std::string> errors;
    out = spline_sample_text(text, path.c_str(), s.spline_durations[n], points, errors);
    error.clear();
    // Joins the sampler's messages with newlines, so `error` ends empty on success.
    for (const std::string& e : errors) error += (error.empty() ? "" : "\n") + e;
    return errors.empty();
}
