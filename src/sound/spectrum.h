// Spectrum of the mixed output: a ring of the latest mono samples, written by
// the audio thread, and a windowed 1024-point real FFT that turns the newest
// samples into 512 non-negative band magnitudes. No sound device involved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

constexpr int SPECTRUM_FFT_SIZE = 1024;
constexpr int SPECTRUM_BANDS = SPECTRUM_FFT_SIZE / 2;  // 512
constexpr int SAMPLE_RING_SIZE = 4096;                 // mono samples kept

// One frame of interleaved signed 16-bit samples as a mono value in -1..1
// (the mean of its channels). Both the live feed and decoded music use it.
inline float pcm_mono(const int16_t* frame, int channels) {
    int sum = 0;
    for (int c = 0; c < channels; c++) sum += frame[c];
    return static_cast<float>(sum) / (32768.0f * channels);
}

// A whole piece of music decoded into memory: interleaved signed 16-bit.
struct Pcm {
    std::vector<int16_t> samples;
    int channels = 0;
    int rate = 0;  // frames per second
    size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
};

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

// Spectrum of decoded music at `seconds` into it: the SPECTRUM_FFT_SIZE mono
// samples ending at that moment (frame floor(seconds * rate) is the first one
// left out), zeros before the start and past the end. Used while recording,
// where the demo advances at a fixed step and the live mixer would drift.
void spectrum_at(SpectrumFft& fft, const Pcm& pcm, double seconds, float* bands);
