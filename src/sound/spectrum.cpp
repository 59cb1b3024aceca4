// Sample ring and windowed FFT behind the music spectrum.
#include "sound/spectrum.h"

#include <fftw3.h>

#include <cmath>

void SampleRing::write_s16(const int16_t* samples, size_t frames, int channels) {
    if (channels < 1 || !samples) return;
    std::lock_guard<std::mutex> guard(lock_);
    for (size_t f = 0; f < frames; f++) {
        samples_[next_] = pcm_mono(samples + f * channels, channels);
        // next_ wraps modulo SAMPLE_RING_SIZE, so once 4096 frames have been written, each new
        // frame overwrites the oldest one.
        next_ = (next_ + 1) % SAMPLE_RING_SIZE;
    }
}

void SampleRing::latest(float* out, int count) const {
    if (count > SAMPLE_RING_SIZE) count = SAMPLE_RING_SIZE;
    if (count <= 0) return;
    std::lock_guard<std::mutex> guard(lock_);
    // Adding SAMPLE_RING_SIZE before subtracting keeps the unsigned index from going below zero.
    // For example, next_ = 10 and count = 1024 give start = (10 + 4096 - 1024) % 4096 = 3082.
    size_t start = (next_ + SAMPLE_RING_SIZE - count) % SAMPLE_RING_SIZE;
    for (int i = 0; i < count; i++) out[i] = samples_[(start + i) % SAMPLE_RING_SIZE];
}

void SampleRing::clear() {
    std::lock_guard<std::mutex> guard(lock_);
    for (float& s : samples_) s = 0.0f;
    next_ = 0;
}

SpectrumFft::SpectrumFft() {
    in_ = fftwf_alloc_real(SPECTRUM_FFT_SIZE);
    // A real-to-complex transform of N points gives N/2 + 1 bins, so 513 are allocated, though
    // compute reads only the first 512.
    fftwf_complex* out = fftwf_alloc_complex(SPECTRUM_BANDS + 1);
    out_ = out;
    // FFTW_ESTIMATE plans without touching the arrays and takes no time.
    plan_ = fftwf_plan_dft_r2c_1d(SPECTRUM_FFT_SIZE, in_, out, FFTW_ESTIMATE);
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < SPECTRUM_FFT_SIZE; i++)
        window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * pi * i / SPECTRUM_FFT_SIZE));
}

SpectrumFft::~SpectrumFft() {
    fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
    fftwf_free(static_cast<fftwf_complex*>(out_));
    fftwf_free(in_);
}

void SpectrumFft::compute(const float* samples, float* bands) {
    for (int i = 0; i < SPECTRUM_FFT_SIZE; i++) in_[i] = samples[i] * window_[i];
    fftwf_execute(static_cast<fftwf_plan>(plan_));
    const fftwf_complex* out = static_cast<const fftwf_complex*>(out_);
    // The Hann window's sum is N/2, so a sine of amplitude 1 peaks at N/4
    // before scaling.
    const float scale = 4.0f / SPECTRUM_FFT_SIZE;
    for (int i = 0; i < SPECTRUM_BANDS; i++)
        bands[i] = std::sqrt(out[i][0] * out[i][0] + out[i][1] * out[i][1]) * scale;
}

void spectrum_at(SpectrumFft& fft, const Pcm& pcm, double seconds, float* bands) {
    float window[SPECTRUM_FFT_SIZE];
    const long long frames = static_cast<long long>(pcm.frames());
    // end_frame is one past the last frame used. For example, 2.0 s at 44100 Hz gives 88200, so
    // frames 87176..88199 are read.
    const double end_frame = std::floor(seconds * pcm.rate);
    // Far outside the music (or a NaN time): silence.
    const bool inside = end_frame > 0 && end_frame - SPECTRUM_FFT_SIZE < static_cast<double>(frames);
    const long long end = inside ? static_cast<long long>(end_frame) : 0;
    for (int i = 0; i < SPECTRUM_FFT_SIZE; i++) {
        const long long f = end - SPECTRUM_FFT_SIZE + i;
        // Frames before 0 or past the music's end read as zero, which pads both edges of the piece
        // with silence.
        window[i] = inside && f >= 0 && f < frames ? pcm_mono(&pcm.samples[f * pcm.channels], pcm.channels) : 0.0f;
    }
    fft.compute(window, bands);
}
