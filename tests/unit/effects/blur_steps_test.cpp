// The blur steps: doubling tap distances, the last one clamped to the size.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "effects/effects.h"

namespace {

// The buffer is sized to max and then trimmed to the count blur_steps returns.
std::vector<float> steps(float size, int max = 64) {
    std::vector<float> out(static_cast<size_t>(max));
    out.resize(static_cast<size_t>(blur_steps(size, out.data(), max)));
    return out;
}

}  // namespace

// Tap distances double from 1 until they would pass the size, and the last tap is clamped to the
// size. For example, size 5 gives 1, 2, 4, then 5 instead of 8. Sizes at or below 1, including
// negative ones, still give a single tap of 1.
TEST(BlurSteps, DoubleUntilTheSizeAndClampTheLast) {
    struct Case {
        float size;
        std::vector<float> want;
    };
    const Case cases[] = {
        {5, {1, 2, 4, 5}},
        {8, {1, 2, 4, 8}},
        {3, {1, 2, 3}},
        {2, {1, 2}},
        {1, {1}},
        {0.5f, {1}},
        {0, {1}},
        {-4, {1}},
        {32, {1, 2, 4, 8, 16, 32}},
        {33, {1, 2, 4, 8, 16, 32, 33}},
        {2.5f, {1, 2, 2.5f}},
    };
    for (const Case& c : cases) EXPECT_EQ(steps(c.size), c.want) << c.size;
}

// NaN gives one tap. Infinity fills all 64 slots with powers of two, so slot 10 is 2^10 = 1024.
// 1e9 with a limit of 8 stops at 8 taps.
TEST(BlurSteps, ANonNumberIsOneStepAndAHugeSizeStopsAtTheLimit) {
    EXPECT_EQ(steps(std::nanf("")), std::vector<float>{1});
    const std::vector<float> inf = steps(std::numeric_limits<float>::infinity(), 64);
    EXPECT_EQ(inf.size(), 64u);
    EXPECT_EQ(inf[10], 1024.0f);
    EXPECT_EQ(steps(1e9f, 8).size(), 8u);
}
