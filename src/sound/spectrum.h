// Spectrum of the mixed output: a ring of the latest mono samples, written by
// the audio thread, and a windowed 1024-point real FFT that turns the newest
// samples into 512 non-negative band magnitudes. No sound device involved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

constexpr int SPECTRUM_FFT_SIZE = 1024;
constexpr int SPECTRUM_BANDS = SPECTRUM_FFT_SIZE / 2;  // 512
constexpr int SAMPLE_RING_SIZE = 4096;                 // mono samples kept

// Latest mono samples in -1..1. `write_s16` may run on the audio thread while
// `latest` runs on the main thread.
class SampleRing {
public:
    // Appends interleaved signed 16-bit frames, averaging the channels.
    void write_s16(const int16_t* samples, size_t frames, int channels);
    // Copies the newest `count` samples (at most SAMPLE_RING_SIZE), oldest
    // first, into `out`; zeros stand in for samples never written.
    void latest(float* out, int count) const;
    void clear();

private:
    mutable std::mutex lock_;
    float samples_[SAMPLE_RING_SIZE] = {};
    size_t next_ = 0;  // index of the next sample to write
};

// Windowed real FFT of SPECTRUM_FFT_SIZE samples. Create and use on one thread.
class SpectrumFft {
public:
    SpectrumFft();
    ~SpectrumFft();
    SpectrumFft(const SpectrumFft&) = delete;
    SpectrumFft& operator=(const SpectrumFft&) = delete;

    // `samples` holds SPECTRUM_FFT_SIZE values; `bands` receives
    // SPECTRUM_BANDS magnitudes, band i covering frequency i * rate / 1024.
    // A full-scale sine centred on a band gives about 1 in that band.
    void compute(const float* samples, float* bands);

private:
    float* in_;
    void* out_;   // fftwf_complex[SPECTRUM_BANDS + 1]
    void* plan_;  // fftwf_plan
    float window_[SPECTRUM_FFT_SIZE];
};
