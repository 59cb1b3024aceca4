// The music of a production, analysed once in the background: its length,
// its waveform and the demo times at which the engine's beat detector fires.
// The same decoder, spectrum and detector drive `beat` while recording.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sound/spectrum.h"

// What the analysis is asked to do: the music file (relative to the
// production folder), the demo time it starts at (the sound section's
// start), the detector's settings and the time step of the detector's frames.
struct MusicJob {
    std::string file;
    double start = 0;  // seconds of demo time
    float initial_energy = 0, threshold = 1.4f, decay = 4.0f;
    double step = 0.04;  // seconds between two detector frames
};

// The demo times (seconds) at which the detector's level jumps to 1, running
// over the whole decoded music at `job.step` as a recording does.
std::vector<double> music_beats(const Pcm& pcm, const MusicJob& job);
// `points` buckets of the mono music, each the lowest and highest sample.
std::vector<std::pair<float, float>> music_peaks(const Pcm& pcm, int points);

class MusicAnalysis {
public:
    enum Status { NONE, COMPUTING, READY, FAILED };
    ~MusicAnalysis();
    // Starts decoding and analysing in a thread.
    void start(const MusicJob& job);
    Status status() const { return status_.load(); }
    const std::string& error() const { return error_; }  // when FAILED
    double duration() const;                             // seconds, when READY
    const std::vector<double>& beats() const { return beats_; }  // when READY
    // The waveform in `points` buckets, computed once per count (READY only).
    std::vector<std::pair<float, float>> peaks(int points);
    double seconds_taken() const { return seconds_taken_; }

private:
    void run();

    MusicJob job_;
    std::thread thread_;
    std::atomic<Status> status_{NONE};
    std::string error_;
    Pcm pcm_;
    std::vector<double> beats_;
    std::mutex peaks_lock_;
    std::map<int, std::vector<std::pair<float, float>>> peaks_;
    double seconds_taken_ = 0;
};
