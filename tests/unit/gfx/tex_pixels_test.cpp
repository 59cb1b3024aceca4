// Texture arithmetic without GL: detail table, power-of-two test, memory
// estimate and the nearest-neighbour rescale.
#include <gtest/gtest.h>

#include <vector>

#include "gfx/gfx.h"

namespace {

TEST(TexPixels, DetailTableClampsOutOfRange) {
    const int expected[] = {128, 256, 512, 1024, 2048, 4096};
    for (int d = 0; d < 6; ++d) EXPECT_EQ(tex_detail_size(d), expected[d]) << d;
    EXPECT_EQ(tex_detail_size(-3), 128);
    EXPECT_EQ(tex_detail_size(6), 4096);
    EXPECT_EQ(tex_detail_size(1000), 4096);
}

TEST(TexPixels, PowerOfTwo) {
    struct Case { int n; bool pow2; };
    const Case cases[] = {{0, true}, {1, false}, {2, true}, {3, false}, {64, true},
                          {300, false}, {1024, true}, {1023, false}, {-4, false}};
    for (const Case& c : cases) EXPECT_EQ(tex_is_pow2(c.n), c.pow2) << c.n;
}

TEST(TexPixels, MemoryEstimate) {
    struct Case { int w, h, comp; bool mip; int bytes; };
    const Case cases[] = {
        {2, 2, 3, true, 12 + 3},
        {256, 256, 3, false, 196608},
        {1, 1, 4, true, 4},
        {4, 1, 3, true, (4 + 2 + 1) * 3},
        {8, 2, 4, true, (16 + 4 + 2 + 1) * 4},  // 8x2, 4x1, 2x1, 1x1
        {1024, 512, 3, false, 1024 * 512 * 3},
        {0, 16, 3, true, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tex_memory_estimate(c.w, c.h, c.comp, c.mip), c.bytes) << c.w << "x" << c.h;
    }
}

// A picture whose pixel (x, y) holds x and y, so that every sample tells where it came from.
template <int B>
std::vector<uint8_t> coordinates(int w, int h) {
    std::vector<uint8_t> p(static_cast<size_t>(w) * h * B);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* px = &p[(static_cast<size_t>(y) * w + x) * B];
            px[0] = static_cast<uint8_t>(x);
            px[1] = static_cast<uint8_t>(y);
            px[2] = static_cast<uint8_t>(x ^ y);
            if (B == 4) px[3] = 200;
        }
    return p;
}

struct ScaleCase {
    int w, h, dw, dh;
    std::vector<int> cols, rows;  // source column / row of each destination column / row
};

class ScaleTable : public ::testing::TestWithParam<ScaleCase> {};

template <int B>
void check_scale(const ScaleCase& c) {
    const std::vector<uint8_t> src = coordinates<B>(c.w, c.h);
    std::vector<uint8_t> dst(static_cast<size_t>(c.dw) * c.dh * B, 0xEE);
    if (B == 3) tex_scale_rgb(src.data(), c.w, c.h, dst.data(), c.dw, c.dh);
    else tex_scale_rgba(src.data(), c.w, c.h, dst.data(), c.dw, c.dh);
    for (int r = 0; r < c.dh; ++r) {
        for (int col = 0; col < c.dw; ++col) {
            const uint8_t* px = &dst[(static_cast<size_t>(r) * c.dw + col) * B];
            EXPECT_EQ(px[0], c.cols[col]) << "column " << col;
            EXPECT_EQ(px[1], c.rows[r]) << "row " << r;
            EXPECT_EQ(px[2], c.cols[col] ^ c.rows[r]);
            if (B == 4) {
                EXPECT_EQ(px[3], 200);
            }
        }
    }
}

TEST_P(ScaleTable, Rgb) { check_scale<3>(GetParam()); }
TEST_P(ScaleTable, Rgba) { check_scale<4>(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ScaleTable,
    ::testing::Values(
        // Halving samples the middle of each step: columns 1 and 3; rows 0 and 2.
        ScaleCase{4, 4, 2, 2, {1, 3}, {0, 2}},
        // step = 3 * 65536 / 2 = 98304: columns 49152 >> 16 = 0 and 147456 >> 16 = 2.
        ScaleCase{3, 3, 2, 2, {0, 2}, {0, 1}},
        // Enlarging 2 -> 5: step 26214, samples 13107 + c * 26214 >> 16 = 0 0 0 1 1
        // (integer steps, not rounded centres, which would give 0 0 1 1 1).
        ScaleCase{2, 2, 5, 5, {0, 0, 0, 1, 1}, {0, 0, 0, 1, 1}},
        // Same size: identity.
        ScaleCase{3, 2, 3, 2, {0, 1, 2}, {0, 1}},
        // 1024 -> 512 style reduction on a small scale: 10 -> 4.
        ScaleCase{10, 7, 4, 3, {1, 3, 6, 8}, {0, 2, 4}}));

TEST(TexPixels, ScaleWideSourceDoesNotOverflow) {
    // 40000 * 65536 exceeds 32 bits; the step must still be exact.
    const int w = 40000, dw = 3;
    std::vector<uint8_t> src(static_cast<size_t>(w) * 3);
    for (int x = 0; x < w; ++x) src[x * 3] = static_cast<uint8_t>(x % 251);
    std::vector<uint8_t> dst(dw * 3);
    tex_scale_rgb(src.data(), w, 1, dst.data(), dw, 1);
    const long long step = (static_cast<long long>(w) * 65536) / dw;
    for (int c = 0; c < dw; ++c) {
        const long long col = (step / 2 + c * step) >> 16;
        EXPECT_EQ(dst[c * 3], static_cast<uint8_t>(col % 251));
    }
}

}  // namespace
