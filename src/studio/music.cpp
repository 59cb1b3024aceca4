// The music analysis of the studio; see music.h.
#include "studio/music.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "files/files.h"
#include "sound/beat.h"
#include "sound/snd.h"

// Runs the beat detector over the spectrum at every multiple of job.step, including a frame
// exactly at the end: 1 second of audio with a step of 0.25 gives frames at 0, 0.25, 0.5, 0.75 and
// 1. Returns empty for a zero rate, no frames, or a step that is not positive, and the negated
// test also rejects NaN.
std::vector<double> music_beats(const Pcm& pcm, const MusicJob& job) {
    std::vector<double> beats;
    if (pcm.rate <= 0 || pcm.frames() == 0 || !(job.step > 0)) return beats;
    SpectrumFft fft;
    BeatDetector detector;
    beat_reset(detector, job.initial_energy, job.threshold, job.decay);
    float bands[SPECTRUM_BANDS];
    const double length = static_cast<double>(pcm.frames()) / pcm.rate;
    float previous = 0;
    // Frame n looks at the music n steps after it started, as the sound
    // section's exec does while recording (the first frame's time step is
    // the recording step as well).
    for (long n = 0;; n++) {
        const double t = n * job.step;
        if (t > length) break;
        spectrum_at(fft, pcm, t, bands);
        const float level = beat_detect(detector, bands, static_cast<float>(job.step));
        // Only rising crossings of 1.0 count, so a level that stays at or above 1 over several
        // frames gives one beat. Beat times are shifted by job.start.
        if (level >= 1.0f && previous < 1.0f) beats.push_back(job.start + t);
        previous = level;
    }
    return beats;
}

// Splits the frames into `points` nearly equal buckets and records the lowest and highest mono
// sample of each. With 10 frames and 4 points, the buckets are [0,2), [2,5), [5,7) and [7,10).
std::vector<std::pair<float, float>> music_peaks(const Pcm& pcm, int points) {
    std::vector<std::pair<float, float>> peaks;
    const size_t frames = pcm.frames();
    if (points < 1 || frames == 0) return peaks;
    peaks.reserve(static_cast<size_t>(points));
    for (int i = 0; i < points; i++) {
        const size_t from = frames * static_cast<size_t>(i) / static_cast<size_t>(points);
        size_t to = frames * static_cast<size_t>(i + 1) / static_cast<size_t>(points);
        // With more points than frames a bucket comes out empty, so it takes one frame instead.
        // For example, 2 frames and 4 points use frames 0, 0, 1 and 1.
        if (to <= from) to = std::min(frames, from + 1);
        float low = 0, high = 0;
        bool first = true;
        for (size_t f = from; f < to; f++) {
            const float v = pcm_mono(&pcm.samples[f * pcm.channels], pcm.channels);
            if (first || v < low) low = v;
            if (first || v > high) high = v;
            first = false;
        }
        peaks.emplace_back(low, high);
    }
    return peaks;
}

MusicAnalysis::~MusicAnalysis() {
    if (thread_.joinable()) thread_.join();
}

// status_ is set before the thread starts, so a caller sees COMPUTING at once; run sets FAILED or
// READY as its last step.
void MusicAnalysis::start(const MusicJob& job) {
    job_ = job;
    status_ = COMPUTING;
    thread_ = std::thread([this] { run(); });
}

double MusicAnalysis::duration() const {
    return pcm_.rate > 0 ? static_cast<double>(pcm_.frames()) / pcm_.rate : 0.0;
}

void MusicAnalysis::run() {
    const auto began = std::chrono::steady_clock::now();
    std::string bytes;
    if (!data_file_read(job_.file.c_str(), bytes, MUSIC_FILE_MAX)) {
        error_ = "cannot read the music file '" + job_.file + "'";
        status_ = FAILED;
        return;
    }
    // The decoder lives in the sound layer, which wants a device: the
    // studio's is silent.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!snd_start() || !snd_decode(bytes.data(), bytes.size(), pcm_)) {
        error_ = std::string("cannot decode '") + job_.file + "': " + snd_error_message();
        status_ = FAILED;
        return;
    }
    snd_close();
    beats_ = music_beats(pcm_, job_);
    // Timed from before the file read, so seconds_taken_ covers reading, decoding and beat
    // detection.
    seconds_taken_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    status_ = READY;
}

// Results are cached by point count under peaks_lock_. Once 16 counts are stored, any other count
// is computed on each call but not kept.
std::vector<std::pair<float, float>> MusicAnalysis::peaks(int points) {
    std::lock_guard<std::mutex> hold(peaks_lock_);
    auto known = peaks_.find(points);
    if (known != peaks_.end()) return known->second;
    std::vector<std::pair<float, float>> p = music_peaks(pcm_, points);
    // Counts asked once stay; a page asks for a few.
    if (peaks_.size() < 16) peaks_[points] = p;
    return p;
}
