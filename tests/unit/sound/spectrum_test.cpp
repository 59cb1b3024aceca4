// Sample ring and windowed FFT of the music spectrum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "sound/spectrum.h"

namespace {

// Each sample is a sine that runs through exactly `band` whole cycles in SPECTRUM_FFT_SIZE
// samples, so all its energy falls on FFT band `band`. For example, band 10 gives ten full periods
// across the window.
std::vector<float> sine(int band, float amplitude, int count = SPECTRUM_FFT_SIZE) {
    std::vector<float> s(count);
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < count; i++)
        s[i] = amplitude * static_cast<float>(std::sin(2.0 * pi * band * i / SPECTRUM_FFT_SIZE));
    return s;
}

// std::max_element returns the first of equal maxima, so a tie goes to the lower band.
int loudest_band(const float* bands) { return static_cast<int>(std::max_element(bands, bands + SPECTRUM_BANDS) - bands); }

}  // namespace

// Every band is first set to -1, so a band that compute leaves unwritten fails the exact zero
// check.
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
        // The reading must match the sine's amplitude within 1%. So compute must scale its output
        // so that an on-band sine reads as its own amplitude, with the window's loss made up.
        EXPECT_NEAR(bands[c.band], c.amplitude, 0.01f * c.amplitude) << "band " << c.band;
        // The Hann window keeps the energy within a band of the peak.
        for (int i = 0; i < SPECTRUM_BANDS; i++) {
            ASSERT_GE(bands[i], 0.0f);
            // The two direct neighbours of the peak may take some leakage. Every band further away
            // must stay below a thousandth of the amplitude.
            if (std::abs(i - c.band) > 1) {
                ASSERT_LT(bands[i], 1e-3f * c.amplitude) << "band " << i;
            }
        }
    }
}

TEST(SpectrumFft, ResultsAreNonNegativeForNoise) {
    SpectrumFft fft;
    std::vector<float> samples(SPECTRUM_FFT_SIZE), bands(SPECTRUM_BANDS);
    // This is a fixed-seed linear congruential generator, so every run sees the same noise.
    // Fifteen bits of the seed are mapped from 0..32767 onto [-1, 1).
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
    // A positive total shows that noise really produces energy, not a run of zeros that would also
    // pass the checks in the loop.
    EXPECT_GT(total, 1.0f);
}

// Two stereo frames give the mono values 16384/32768 = 0.5 and -0.5. Asking for 6 samples puts
// four zeros for never-written samples ahead of them, with the newest sample last. The 9.0 fill
// catches any entry that latest leaves untouched.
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
    // Each frame is averaged, then divided by 32768. (32767 - 32767) / 2 gives 0, (16384 + 0) / 2
    // = 8192 gives 0.25, and (-32768 - 32768) / 2 = -32768 gives -1.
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
    // Writing 100 more samples than the ring holds means the first 100 are overwritten. Taking i %
    // 30000 keeps each value inside int16_t.
    std::vector<int16_t> mono(SAMPLE_RING_SIZE + 100);
    for (size_t i = 0; i < mono.size(); i++) mono[i] = static_cast<int16_t>(i % 30000);
    // Written in pieces, as the audio thread does.
    ring.write_s16(mono.data(), 1000, 1);
    // This second write crosses the ring's wrap point.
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

// A channel count of 0 and null data are both ignored, so out[1] reads back as never written.
TEST(SampleRing, IgnoresBadChannelCountsAndClears) {
    SampleRing ring;
    const int16_t frames[] = {1000, 1000};
    ring.write_s16(frames, 2, 0);
    ring.write_s16(nullptr, 2, 2);
    float out[2];
    ring.latest(out, 2);
    EXPECT_EQ(out[1], 0.0f);
    // A real write followed by clear must give zeros again.
    ring.write_s16(frames, 2, 1);
    ring.clear();
    ring.latest(out, 2);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
}

// Decoded music and the live feed give the same spectrum for the same moment:
// the 1024 samples ending at the demo time, mono by the same rule.
TEST(SpectrumAt, MatchesTheLiveFeedOfTheSameSamples) {
    // The left channel is a sine and the right one is an unrelated integer pattern. The two
    // channels differ, so the mono average rule shows in the result.
    Pcm pcm;
    pcm.channels = 2;
    pcm.rate = 44100;
    for (int i = 0; i < 8000; i++) {
        pcm.samples.push_back(static_cast<int16_t>(12000 * std::sin(i * 0.3)));
        pcm.samples.push_back(static_cast<int16_t>((i * 7919) % 20000 - 10000));
    }
    SpectrumFft fft;
    float live[SPECTRUM_BANDS], decoded[SPECTRUM_BANDS], samples[SPECTRUM_FFT_SIZE];
    // The end of 1024 fills the window exactly from the first frame, 3000 is in the middle, and
    // 8000 is the last frame.
    for (long long end : {1024LL, 3000LL, 8000LL}) {
        SampleRing ring;
        // The count given to write_s16 is in frames, not in interleaved samples.
        ring.write_s16(pcm.samples.data(), static_cast<size_t>(end), 2);
        ring.latest(samples, SPECTRUM_FFT_SIZE);
        fft.compute(samples, live);
        // A moment inside the sample that follows the window.
        spectrum_at(fft, pcm, (end + 0.25) / 44100.0, decoded);
        for (int b = 0; b < SPECTRUM_BANDS; b++) ASSERT_EQ(decoded[b], live[b]) << "end " << end << " band " << b;
    }
}

// At 1000 samples a second, the 2000 samples cover seconds 0 to 2. A 1024-sample window ending at
// 3.0 still holds 24 music samples, while one ending at 3.03 holds none. Out-of-range times such
// as -5, 1e300 and NaN must give silence. A constant signal shows up in band 0, so only band 0 is
// checked.
TEST(SpectrumAt, SilenceOutsideTheMusic) {
    Pcm pcm;
    pcm.channels = 1;
    pcm.rate = 1000;
    pcm.samples.assign(2000, 20000);  // two seconds of a loud constant
    SpectrumFft fft;
    float bands[SPECTRUM_BANDS];
    struct Case {
        double seconds;
        bool silent;
    } cases[] = {{-5.0, true}, {0.0, true}, {0.5, false}, {2.5, false}, {3.0, false}, {3.03, true},
                 {1e300, true}, {NAN, true}};
    for (const Case& c : cases) {
        spectrum_at(fft, pcm, c.seconds, bands);
        EXPECT_EQ(bands[0] == 0.0f, c.silent) << c.seconds;
    }
    // A Pcm with no samples gives all-zero bands.
    Pcm empty;
    spectrum_at(fft, empty, 1.0, bands);
    EXPECT_EQ(*std::max_element(bands, bands + SPECTRUM_BANDS), 0.0f);
}
