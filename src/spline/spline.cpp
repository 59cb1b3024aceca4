// Splines: the key-file parser and the Hermite / Kochanek-Bartels evaluation.
// Pure: the text comes from the caller.
#include "spline/spline.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/log.h"
#include "core/script.h"
#include "spline/spline_internal.h"

// ---------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------

namespace {

// Where format errors go: log_error, or the caller's function.
struct SplineErrors {
    SplineReport report;
    void* user;
    const char* path;

    // `format` holds one %s, for the file name.
    void error(const char* format) const {
        if (!report) {
            log_error(format, path);
            return;
        }
        const int length = snprintf(nullptr, 0, format, path);
        std::string message(static_cast<size_t>(length > 0 ? length : 0), '\0');
        snprintf(&message[0], message.size() + 1, format, path);
        report(user, message.c_str());
    }
};

// The float-vector reader on a key line, with a line of more than 16 numbers
// reported to the caller's function rather than to the log.
int spline_read_values(char* line, float* values, const SplineErrors& errors) {
    if (!errors.report) return script_parse_floats(line, values, SPLINE_MAX_CHANNELS);
    SplineToken tokens[SPLINE_MAX_CHANNELS];
    const size_t length = strlen(line);
    if (spline_line_tokens(line, length, tokens, SPLINE_MAX_CHANNELS) <= SPLINE_MAX_CHANNELS)
        return script_parse_floats(line, values, SPLINE_MAX_CHANNELS);
    const std::string message = std::string("Script parser: too many floats in vector '") + line + "'";
    errors.report(errors.user, message.c_str());
    const char kept = line[tokens[SPLINE_MAX_CHANNELS - 1].end];
    line[tokens[SPLINE_MAX_CHANNELS - 1].end] = '\0';
    const int count = script_parse_floats(line, values, SPLINE_MAX_CHANNELS);
    line[tokens[SPLINE_MAX_CHANNELS - 1].end] = kept;
    return count;
}

// One key line: its values through the float-vector reader, the channel
// checks, then the key appended. Channels a short line lacks hold the previous
// key's values (0 for the first key), so a damaged line does not jump to zero.
void spline_add_key(Spline& spline, char* line, const SplineErrors& errors) {
    // The terminator is no number character; dropping it keeps it out of messages.
    size_t len = strlen(line);
    while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r')) line[--len] = '\0';

    SplineKey key;
    const int count = spline_read_values(line, key.values, errors);
    for (int c = 0; c < count; c++) {
        // Digit runs of more than 38 digits overflow a float; keep them off the curve.
        if (!std::isfinite(key.values[c])) key.values[c] = 0;
    }

    if (spline.channel_count == 0) {
        if (count == 0) {
            errors.error("Spline: incorrect format in '%s'");
        } else {
            spline.channel_count = count;
        }
    } else if (count != spline.channel_count) {
        errors.error("Spline: incorrect channel in '%s'");
    }

    if (!spline.keys.empty()) {
        const SplineKey& prev = spline.keys.back();
        for (int c = count; c < spline.channel_count; c++) key.values[c] = prev.values[c];
    }
    spline.keys.push_back(key);
}

}  // namespace

int spline_line_tokens(const char* line, size_t length, SplineToken* out, int max) {
    int count = 0;
    size_t p = 0;
    for (;;) {
        while (p < length && (line[p] == ' ' || line[p] == '\t' || line[p] == ',' || line[p] == '{')) p++;
        const size_t start = p;
        while (p < length && ((line[p] >= '0' && line[p] <= '9') || line[p] == '.' || line[p] == '-')) p++;
        if (p == start) return count;
        if (count < max) out[count] = {start, p};
        count++;
    }
}

Spline* spline_parse(const char* text, size_t size, const char* path) {
    return spline_parse_report(text, size, path, nullptr, nullptr);
}

Spline* spline_parse_report(const char* text, size_t size, const char* path, SplineReport report, void* user) {
    const SplineErrors errors{report, user, path};
    Spline* spline = new Spline();
    if (!text) size = 0;
    // Lines as file_read_line cuts them: each ends after '\n' or '\r' (kept),
    // or after SPLINE_LINE_SIZE - 1 characters.
    char line[SPLINE_LINE_SIZE];
    size_t pos = 0;
    while (pos < size) {
        size_t stored = 0;
        while (stored < sizeof line - 1 && pos < size) {
            const char c = text[pos++];
            line[stored++] = c;
            if (c == '\n' || c == '\r') break;
        }
        line[stored] = '\0';
        // Only the very first character decides: comment or empty line.
        if (line[0] == ';' || line[0] == '\n' || line[0] == '\r') continue;
        spline_add_key(*spline, line, errors);
    }
    return spline;
}

void spline_set_duration(Spline& spline, float duration) {
    // A duration read as "inf" or "nan" from a script would put every key time
    // off the number line.
    if (!std::isfinite(duration)) duration = 0;
    spline.duration = duration;
    const int n = spline.key_count();
    if (n == 1) spline.keys[0].time = 0;  // n - 1 = 0: no spread to divide
    for (int j = 0; n > 1 && j < n; j++) spline.keys[j].time = duration / (n - 1) * j;
    spline.times_sorted = true;
    for (int j = 1; j < n; j++) {
        if (spline.keys[j].time < spline.keys[j - 1].time) spline.times_sorted = false;
    }
}

// ---------------------------------------------------------------------------
// Evaluation
// ---------------------------------------------------------------------------

namespace {

// The segment [i, i+1] for time t: the first i whose end key's time is not
// below t, or the last segment when t is beyond every key. On sorted times the
// same segment is found from a guess (keys are spread evenly, so the guess is
// almost always right) moved back while the segment before also ends at or
// after t, and on while this one ends before t.
inline int spline_find_segment(const Spline& spline, const SplineKey* k, int n, float t) {
    int i = 0;
    if (!spline.times_sorted) {
        while (t > k[i + 1].time && i + 1 < n - 1) i++;
        return i;
    }
    if (spline.duration > 0 && t > 0) {
        const float guess = t / spline.duration * static_cast<float>(n - 1);
        i = guess < static_cast<float>(n - 2) ? static_cast<int>(guess) : n - 2;
    }
    while (i > 0 && t <= k[i].time) i--;
    while (i < n - 2 && t > k[i + 1].time) i++;
    return i;
}

inline void spline_copy_key(const SplineKey& key, float* out, int channels) {
    for (int c = 0; c < channels; c++) out[c] = key.values[c];
}

// Hermite weights, Kochanek-Bartels tangent weights and time factors of one segment.
struct SplineHermite {
    float h00, h01, h10, h11;
    float a, b, c, d;
    float f_out, f_in;
    float end_out, end_in;  // (a + b) / 2 and (c + d) / 2: the chord tangents at the ends
};

// Every channel slot of the keys is a float (unused ones hold 0 or the previous
// key's value), so the loop runs over all 16 with a fixed count, which the
// compiler vectorises, and only the spline's channels are copied out.
template <bool FIRST, bool LAST>
inline void spline_hermite(const SplineHermite& h, const float* __restrict pp, const float* __restrict p0,
                           const float* __restrict p1, const float* __restrict pn, float* out, int channels) {
    float v[SPLINE_MAX_CHANNELS];
    for (int c = 0; c < SPLINE_MAX_CHANNELS; c++) {
        const float chord = p1[c] - p0[c];
        const float td = FIRST ? h.end_out * chord : (h.a * (p0[c] - pp[c]) + h.b * chord) * h.f_out;
        const float ts = LAST ? h.end_in * chord : (h.c * chord + h.d * (pn[c] - p1[c])) * h.f_in;
        v[c] = h.h00 * p0[c] + h.h01 * p1[c] + h.h10 * td + h.h11 * ts;
    }
    for (int c = 0; c < channels; c++) out[c] = v[c];
}

}  // namespace

void spline_eval(const Spline& spline, float* out, float t) {
    const int n = spline.key_count();
    int channels = spline.channel_count;
    if (channels > SPLINE_MAX_CHANNELS) channels = SPLINE_MAX_CHANNELS;
    if (n == 0 || channels <= 0) return;
    const SplineKey* k = spline.keys.data();
    if (n == 1) {
        spline_copy_key(k[0], out, channels);
        return;
    }
    if (t != t) t = 0;  // NaN

    const int i = spline_find_segment(spline, k, n, t);
    const SplineKey& k0 = k[i];
    const SplineKey& k1 = k[i + 1];
    const float t0 = k0.time, t1 = k1.time;
    const float length = t1 - t0;
    if (length == 0) {
        // Zero-length segment (duration 0): a step from its start key to its end key.
        spline_copy_key(t > t0 ? k1 : k0, out, channels);
        return;
    }
    if (t > t1) t = t1;  // past the last key: the end of the last segment

    const float s = (t - t0) / length;
    const float s2 = s * s, s3 = s2 * s;
    const float h01 = 3 * s2 - 2 * s3;
    const float h00 = 1 - h01;
    const float h10 = s3 - 2 * s2 + s;
    const float h11 = s3 - s2;

    if (k1.linear) {
        for (int c = 0; c < channels; c++) out[c] = k0.values[c] + s * (k1.values[c] - k0.values[c]);
        return;
    }

    const float a = (1 - k0.tension) * (1 + k0.continuity) * (1 + k0.bias);
    const float b = (1 - k0.tension) * (1 - k0.continuity) * (1 - k0.bias);
    const float cw = (1 - k1.tension) * (1 - k1.continuity) * (1 + k1.bias);
    const float d = (1 - k1.tension) * (1 + k1.continuity) * (1 - k1.bias);

    // End tangents come from the chord. The index tests keep the neighbours
    // inside the keys even when rounding leaves the last key's time off the
    // duration.
    const bool first = i == 0 || t0 == 0;
    const bool last = i + 2 >= n || t1 == spline.duration;
    const SplineKey& kp = first ? k0 : k[i - 1];
    const SplineKey& kn = last ? k1 : k[i + 2];
    float f_out = 0, f_in = 0;
    if (!first && t1 != kp.time) f_out = length / (t1 - kp.time);
    if (!last && kn.time != t0) f_in = length / (kn.time - t0);
    const SplineHermite h = {h00, h01, h10, h11, a, b, cw, d, f_out, f_in, (a + b) * 0.5f, (cw + d) * 0.5f};
    const float* p0 = k0.values;
    const float* p1 = k1.values;
    const float* pp = kp.values;
    const float* pn = kn.values;
    // One branch-free loop per kind of segment, so that the channel loop vectorises.
    if (first) {
        if (last) {
            spline_hermite<true, true>(h, pp, p0, p1, pn, out, channels);
        } else {
            spline_hermite<true, false>(h, pp, p0, p1, pn, out, channels);
        }
    } else if (last) {
        spline_hermite<false, true>(h, pp, p0, p1, pn, out, channels);
    } else {
        spline_hermite<false, false>(h, pp, p0, p1, pn, out, channels);
    }
}

