// Beat detector as a pure function over given spectra.
#include <gtest/gtest.h>

#include <vector>

#include "sound/beat.h"

namespace {

// A spectrum whose energy (sum of bands) is exactly `energy`, in two bands.
std::vector<float> spectrum_of(float energy) {
    // Splitting the energy evenly over bands 3 and 400 makes the sum exactly `energy`, e.g. 5
    // gives 2.5 in each; both indices must stay below BEAT_BANDS.
    std::vector<float> s(BEAT_BANDS, 0.0f);
    s[3] = energy * 0.5f;
    s[400] = energy * 0.5f;
    return s;
}

// Initial energy 0, threshold 1.4 and decay 4 per second are the values a default-constructed
// detector is expected to hold, as the next test checks.
BeatDetector detector_defaults() {
    BeatDetector d;
    beat_reset(d, 0.0f, 1.4f, 4.0f);
    return d;
}

}  // namespace

TEST(BeatDetector, DefaultsMatchAFreshReset) {
    BeatDetector fresh;
    BeatDetector reset = detector_defaults();
    EXPECT_EQ(fresh.count, reset.count);
    EXPECT_EQ(fresh.level, reset.level);
    EXPECT_EQ(fresh.threshold, reset.threshold);
    EXPECT_EQ(fresh.decay, reset.decay);
    for (int i = 0; i < BEAT_HISTORY; i++) ASSERT_EQ(fresh.history[i], reset.history[i]);
}

// level and count are dirtied first so the reset visibly changes them; count returns to 1, not 0.
TEST(BeatDetector, ResetFillsHistoryAndClearsLevel) {
    BeatDetector d;
    d.level = 0.7f;
    d.count = 300;
    beat_reset(d, 2.5f, 2.0f, 1.0f);
    EXPECT_EQ(d.count, 1);
    EXPECT_EQ(d.level, 0.0f);
    EXPECT_EQ(d.threshold, 2.0f);
    EXPECT_EQ(d.decay, 1.0f);
    for (float h : d.history) ASSERT_EQ(h, 2.5f);
}

TEST(BeatDetector, EnergyIsTheSumOfAllBands) {
    std::vector<float> s(BEAT_BANDS, 0.5f);
    // 0.5 per band summing to 256 holds only with 512 bands.
    EXPECT_FLOAT_EQ(beat_energy(s.data()), 256.0f);
}

TEST(BeatDetector, SilenceThenEnergyIsABeat) {
    BeatDetector d = detector_defaults();
    std::vector<float> silence = spectrum_of(0.0f), sound = spectrum_of(0.01f);
    // With an all-zero history and silent frames the average stays 0 and no frame is a beat; the
    // first frame with any energy over that zero average is one.
    for (int i = 0; i < 30; i++) ASSERT_EQ(beat_detect(d, silence.data(), 1.0f / 60), 0.0f) << "frame " << i;
    EXPECT_EQ(beat_detect(d, sound.data(), 1.0f / 60), 1.0f);
    EXPECT_EQ(d.level, 1.0f);
}

TEST(BeatDetector, DecayOf4At60FpsReachesZeroAfter15Frames) {
    BeatDetector d = detector_defaults();
    std::vector<float> silence = spectrum_of(0.0f), sound = spectrum_of(5.0f);
    ASSERT_EQ(beat_detect(d, sound.data(), 1.0f / 60), 1.0f);
    // Each 1/60 s frame takes 4/60 ≈ 0.0667 off the level: after 14 frames it is 1 − 56/60 ≈
    // 0.067, still above zero.
    for (int frame = 1; frame <= 14; frame++) {
        float level = beat_detect(d, silence.data(), 1.0f / 60);
        EXPECT_NEAR(level, 1.0f - frame * 4.0f / 60.0f, 1e-5f) << "frame " << frame;
        EXPECT_GT(level, 0.0f) << "frame " << frame;
    }
    // The 15th frame reaches 1 − 60/60 = 0, and the level is held there rather than going
    // negative.
    EXPECT_EQ(beat_detect(d, silence.data(), 1.0f / 60), 0.0f);
    EXPECT_EQ(beat_detect(d, silence.data(), 1.0f / 60), 0.0f);  // stays at 0
}

TEST(BeatDetector, NoDecayWhilePaused) {
    BeatDetector d = detector_defaults();
    std::vector<float> silence = spectrum_of(0.0f), sound = spectrum_of(5.0f);
    ASSERT_EQ(beat_detect(d, sound.data(), 1.0f / 60), 1.0f);
    // A time step of 0 means no decay, so 100 silent frames leave the level at 1.
    for (int i = 0; i < 100; i++) ASSERT_EQ(beat_detect(d, silence.data(), 0.0f), 1.0f);
    // Playing again, the level falls.
    EXPECT_LT(beat_detect(d, silence.data(), 0.1f), 1.0f);
}

TEST(BeatDetector, ThresholdComparesEnergyWithTheAverage) {
    // Ratio exactly at the threshold is no beat; above it is.
    struct Case {
        float energy;
        bool beat;
    } cases[] = {{1.39f, false}, {1.4f, false}, {1.41f, true}, {3.0f, true}, {0.0f, false}};
    for (const Case& c : cases) {
        BeatDetector d = detector_defaults();
        std::vector<float> steady = spectrum_of(1.0f), probe = spectrum_of(c.energy);
        // 2000 frames: the whole window holds energy 1, the average is 1.
        for (int i = 0; i < 2000; i++) beat_detect(d, steady.data(), 1.0f);
        // A one-second step with decay 4 clears any beat from the early frames within one frame,
        // so the level is 0 before the probe.
        ASSERT_EQ(d.level, 0.0f);
        EXPECT_EQ(beat_detect(d, probe.data(), 0.0f), c.beat ? 1.0f : 0.0f) << "energy " << c.energy;
    }
}

TEST(BeatDetector, AverageDividesByCountWhileTheHistoryFills) {
    // count is 1 + frames recorded: a steady signal after silence-filled
    // history has ratios 1/0, 2, 1.5, 1.33...: the first three frames are beats.
    BeatDetector d = detector_defaults();
    std::vector<float> steady = spectrum_of(1.0f);
    // On the fourth frame the one-second step with decay 4 also drains the earlier beats' level to
    // 0 in the same call.
    const float expected[] = {1.0f, 1.0f, 1.0f, 0.0f};
    for (float e : expected) EXPECT_EQ(beat_detect(d, steady.data(), 1.0f), e);
}

TEST(BeatDetector, HistoryWindowAfter511Frames) {
    BeatDetector d;
    beat_reset(d, 7.0f, 1.4f, 4.0f);
    for (int frame = 1; frame <= 511; frame++) {
        std::vector<float> s = spectrum_of(static_cast<float>(frame));
        beat_detect(d, s.data(), 0.01f);
        // count rises by one per frame from 1 and stops at 512.
        ASSERT_EQ(d.count, frame < 511 ? frame + 1 : 512);
    }
    // After 511 frames the recorded energies 1..511 sit in order at entries 0..510, with one
    // initial 7 left at entry 511.
    for (int i = 0; i < 511; i++) ASSERT_FLOAT_EQ(d.history[i], i + 1.0f) << "entry " << i;
    EXPECT_EQ(d.history[511], 7.0f);  // the initial energy is still there

    // The 512th frame drops the oldest recorded energy, moves the last initial 7 to entry 510 and
    // puts the newest at 511.
    std::vector<float> s = spectrum_of(1000.0f);
    beat_detect(d, s.data(), 0.01f);
    EXPECT_EQ(d.count, 512);
    EXPECT_FLOAT_EQ(d.history[0], 2.0f);  // frame 1 dropped
    EXPECT_EQ(d.history[510], 7.0f);
    EXPECT_FLOAT_EQ(d.history[511], 1000.0f);
}

TEST(BeatDetector, InitialEnergyRaisesTheFirstAverage) {
    // Average at the first frame: 512 entries of the initial energy over count 1.
    BeatDetector d;
    beat_reset(d, 1.0f, 1.4f, 4.0f);
    std::vector<float> loud = spectrum_of(600.0f), louder = spectrum_of(800.0f);
    EXPECT_EQ(beat_detect(d, loud.data(), 0.0f), 0.0f);  // 600 / 512 < 1.4
    // Reset again, since the first call recorded 600 and raised count, which would change the
    // average for the next probe.
    beat_reset(d, 1.0f, 1.4f, 4.0f);
    EXPECT_EQ(beat_detect(d, louder.data(), 0.0f), 1.0f);  // 800 / 512 > 1.4
}
