// Sample ring and windowed FFT of the music spectrum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "sound/spectrum.h"

namespace {

std::vector<float> sine(int band, float amplitude, int count = SPECTRUM_FFT_SIZE) {
    std::vector<float> s(count);
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < count; i++)
        s[i] = amplitude * static_cast<float>(std::sin(2.0 * pi * band * i / SPECTRUM_FFT_SIZE));
    return s;
}

int loudest_band(const float* bands) { return static_cast<int>(std::max_element(bands, bands + SPECTRUM_BANDS) - bands); }

}  // namespace

TEST(SpectrumFft, SilenceGivesZeros) {
    SpectrumFft fft;
    std::vector<float> samples(SPECTRUM_FFT_SIZE, 0.0f), bands(SPECTRUM_BANDS, -1.0f);
    fft.compute(samples.data(), bands.data());
    for (float b : bands) ASSERT_EQ(b, 0.0f);
}

TEST(SpectrumFft, SinePeaksInItsBandWithItsAmplitude) {
    SpectrumFft fft;
    struct Case {
        int band;
        float amplitude;
    } cases[] = {{1, 1.0f}, {10, 0.5f}, {100, 0.25f}, {300, 1.0f}, {510, 0.8f}};
    for (const Case& c : cases) {
        std::vector<float> samples = sine(c.band, c.amplitude), bands(SPECTRUM_BANDS);
        fft.compute(samples.data(), bands.data());
        EXPECT_EQ(loudest_band(bands.data()), c.band);
        EXPECT_NEAR(bands[c.band], c.amplitude, 0.01f * c.amplitude) << "band " << c.band;
        // The Hann window keeps the energy within a band of the peak.
        for (int i = 0; i < SPECTRUM_BANDS; i++) {
            ASSERT_GE(bands[i], 0.0f);
            if (std::abs(i - c.band) > 1) {
                ASSERT_LT(bands[i], 1e-3f * c.amplitude) << "band " << i;
            }
        }
    }
}

TEST(SpectrumFft, ResultsAreNonNegativeForNoise) {
    SpectrumFft fft;
    std::vector<float> samples(SPECTRUM_FFT_SIZE), bands(SPECTRUM_BANDS);
    unsigned seed = 12345;
    for (float& s : samples) {
        seed = seed * 1103515245u + 12345u;
        s = static_cast<float>((seed >> 16) & 0x7fff) / 16384.0f - 1.0f;
    }
    fft.compute(samples.data(), bands.data());
    float total = 0.0f;
    for (float b : bands) {
        ASSERT_GE(b, 0.0f);
        ASSERT_TRUE(std::isfinite(b));
        total += b;
    }
    EXPECT_GT(total, 1.0f);
}

TEST(SampleRing, UnwrittenSamplesAreZero) {
    SampleRing ring;
    const int16_t frames[] = {16384, 16384, -16384, -16384};
    ring.write_s16(frames, 2, 2);
    std::vector<float> out(6, 9.0f);
    ring.latest(out.data(), 6);
    EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 0, 0.5f, -0.5f}));
}

TEST(SampleRing, AveragesChannelsIntoMono) {
    SampleRing ring;
    const int16_t stereo[] = {32767, -32767, 16384, 0, -32768, -32768};
    ring.write_s16(stereo, 3, 2);
    float out[3];
    ring.latest(out, 3);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[1], 0.25f);
    EXPECT_FLOAT_EQ(out[2], -1.0f);
}

TEST(SampleRing, KeepsTheNewestAcrossTheWrap) {
    SampleRing ring;
    std::vector<int16_t> mono(SAMPLE_RING_SIZE + 100);
    for (size_t i = 0; i < mono.size(); i++) mono[i] = static_cast<int16_t>(i % 30000);
    // Written in pieces, as the audio thread does.
    ring.write_s16(mono.data(), 1000, 1);
    ring.write_s16(mono.data() + 1000, mono.size() - 1000, 1);
    std::vector<float> out(SAMPLE_RING_SIZE);
    ring.latest(out.data(), SAMPLE_RING_SIZE);
    for (int i = 0; i < SAMPLE_RING_SIZE; i++)
        ASSERT_FLOAT_EQ(out[i], mono[100 + i] / 32768.0f) << "sample " << i;
    // More than the ring holds is cut to its size.
    std::vector<float> big(SAMPLE_RING_SIZE + 10, 5.0f);
    ring.latest(big.data(), SAMPLE_RING_SIZE + 10);
    EXPECT_EQ(big[SAMPLE_RING_SIZE], 5.0f);
}

TEST(SampleRing, IgnoresBadChannelCountsAndClears) {
    SampleRing ring;
    const int16_t frames[] = {1000, 1000};
    ring.write_s16(frames, 2, 0);
    ring.write_s16(nullptr, 2, 2);
    float out[2];
    ring.latest(out, 2);
    EXPECT_EQ(out[1], 0.0f);
    ring.write_s16(frames, 2, 1);
    ring.clear();
    ring.latest(out, 2);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
}
