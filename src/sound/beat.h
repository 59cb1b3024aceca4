// Beat detector: compares each frame's spectrum energy with the average of the
// last frames and turns a jump into a level that falls off over demo time.
// Pure computation, no sound device involved.
#pragma once

constexpr int BEAT_BANDS = 512;    // spectrum values per frame
constexpr int BEAT_HISTORY = 512;  // energies kept
constexpr float BEAT_LEVEL_EPSILON = 1e-6f;  // levels below this decay to 0

struct BeatDetector {
    float history[BEAT_HISTORY] = {};  // energies of the last frames, oldest first
    float initial_energy = 0.0f;       // value the history is filled with
    float threshold = 1.4f;            // energy / average ratio that counts as a beat
    float decay = 4.0f;                // level lost per second of demo time
    float level = 0.0f;                // 0..1
    int count = 1;                     // 1 + entries written so far, at most BEAT_HISTORY
};

// Restarts the detector with its settings: the history is filled with
// `initial_energy`, count 1, level 0.
void beat_reset(BeatDetector& d, float initial_energy, float threshold, float decay);

// Sum of the BEAT_BANDS values of one spectrum.
float beat_energy(const float* spectrum);

// One frame: `spectrum` holds BEAT_BANDS non-negative values, `time_step` is
// the demo time this frame advanced (seconds, 0 while not playing). Returns the
// new level, also kept in `d.level`.
float beat_detect(BeatDetector& d, const float* spectrum, float time_step);
