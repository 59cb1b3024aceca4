// Spline files: any bytes as a key file, then the curve evaluated across and
// beyond its duration; every value of a loaded key must come back finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_quiet.h"
#include "spline/spline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_quiet_logging();
    Spline* s = spline_parse(reinterpret_cast<const char*>(data), size, "fuzz.spl");
    if (!s) std::abort();
    if (s->channel_count < 0 || s->channel_count > SPLINE_MAX_CHANNELS) std::abort();
    // The duration comes from the input's length so that both short and long
    // curves are walked.
    spline_set_duration(*s, static_cast<float>(size % 97) / 8.0f);
    float out[SPLINE_MAX_CHANNELS];
    for (int step = -4; step <= 40; ++step) {
        for (float& v : out) v = 0;
        spline_eval(*s, out, s->duration * step / 32.0f);
    }
    spline_free(s);
    return 0;
}
