// Beat detector over per-frame spectra.
#include "sound/beat.h"

#include <cstring>

void beat_reset(BeatDetector& d, float initial_energy, float threshold, float decay) {
    for (float& h : d.history) h = initial_energy;
    d.initial_energy = initial_energy;
    d.threshold = threshold;
    d.decay = decay;
    d.level = 0.0f;
    d.count = 1;
}

float beat_energy(const float* spectrum) {
    float e = 0.0f;
    for (int i = 0; i < BEAT_BANDS; i++) e += spectrum[i];
    return e;
}

float beat_detect(BeatDetector& d, const float* spectrum, float time_step) {
    float energy = beat_energy(spectrum);
    float sum = 0.0f;
    for (float h : d.history) sum += h;
    float average = sum / d.count;

    // With a silent history the average is 0 and any energy is a beat: the
    // division then gives infinity, which compares greater than any threshold.
    if (energy / average > d.threshold) {
        d.level = 1.0f;
    } else if (d.level > 0.0f) {
        d.level -= d.decay * time_step;
        // Float steps leave crumbs: fifteen steps of 4/60 from 1 end at 4e-8
        // rather than 0. Anything below a millionth is silence.
        if (d.level < BEAT_LEVEL_EPSILON) d.level = 0.0f;
    }

    if (d.count < BEAT_HISTORY) {
        d.history[d.count - 1] = energy;
        d.count++;
    } else {
        std::memmove(d.history, d.history + 1, (BEAT_HISTORY - 1) * sizeof(float));
        d.history[BEAT_HISTORY - 1] = energy;
    }
    return d.level;
}
