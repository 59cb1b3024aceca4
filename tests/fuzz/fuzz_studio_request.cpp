// The studio's request reading on arbitrary bytes. The first byte picks what
// the rest is: 0 an edit body, 1 a seek body, 2 a waveform point count, 3 a
// Host header. Whatever is accepted holds values the studio can use.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "studio/api_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string error;
    switch (data[0] % 4) {
        case 0: {
            EditRequest r;
            if (api_parse_edit(text, r, error)) {
                const SectionEdit& e = r.edit;
                if (!e.has_start && !e.has_end && !e.has_layer && !e.has_enabled) abort();
                if (e.has_start && !(std::isfinite(e.start) && e.start >= 0)) abort();
                if (e.has_end && !(std::isfinite(e.end) && e.end >= 0)) abort();
            } else if (error.empty()) {
                abort();  // a refusal always says why
            }
            break;
        }
        case 1: {
            double t = -1;
            if (api_parse_seek(text, t, error) && !(std::isfinite(t) && t >= 0)) abort();
            break;
        }
        case 2: {
            int points = 0;
            if (api_parse_points(text, points, error) && (points < 1 || points > WAVEFORM_POINTS_MAX)) abort();
            break;
        }
        default:
            // Only "127.0.0.1:28100" and "localhost:28100" (any case) pass.
            if (api_host_allowed(text, 28100) && text.size() != 15) abort();
            break;
    }
    return 0;
}
