// Texture arithmetic that needs no GL: the detail table, the power-of-two test,
// the card-memory estimate and the nearest-neighbour rescale.
#include <cstring>

#include "gfx/gfx_pure.h"

namespace {
const int detail_sizes[6] = {128, 256, 512, 1024, 2048, 4096};

// Source column c of a row sampled at the middle of each step; rows without
// the half-row offset. 64-bit so that wide pictures cannot overflow.
template <int Bytes>
void scale_nearest(const uint8_t* src, int w, int h, uint8_t* dst, int dw, int dh) {
    if (!src || !dst || w <= 0 || h <= 0 || dw <= 0 || dh <= 0) return;
    const int64_t step = (static_cast<int64_t>(w) * 65536) / dw;
    for (int r = 0; r < dh; ++r) {
        const int64_t sr = (static_cast<int64_t>(r) * h) / dh;
        const uint8_t* row = src + sr * w * Bytes;
        uint8_t* out = dst + static_cast<int64_t>(r) * dw * Bytes;
        int64_t pos = step / 2;
        for (int c = 0; c < dw; ++c, pos += step) {
            std::memcpy(out + c * Bytes, row + (pos >> 16) * Bytes, Bytes);
        }
    }
}
}  // namespace

int tex_detail_size(int detail) {
    if (detail < 0) detail = 0;
    if (detail > 5) detail = 5;
    return detail_sizes[detail];
}

bool tex_is_pow2(int n) {
    // 1 counts as not a power of two (it goes through the mipmap builder).
    if (n == 1) return false;
    return n >= 0 && (n & (n - 1)) == 0;
}

int tex_memory_estimate(int width, int height, int components, bool mipmaps) {
    if (width <= 0 || height <= 0 || components <= 0) return 0;
    int64_t total = static_cast<int64_t>(width) * height * components;
    if (mipmaps) {
        int64_t w = width, h = height;
        while (w > 1 || h > 1) {
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
            total += w * h * components;
        }
    }
    return total > INT32_MAX ? INT32_MAX : static_cast<int>(total);
}

void tex_scale_rgb(const uint8_t* src, int w, int h, uint8_t* dst, int dw, int dh) {
    scale_nearest<3>(src, w, h, dst, dw, dh);
}

void tex_scale_rgba(const uint8_t* src, int w, int h, uint8_t* dst, int dw, int dh) {
    scale_nearest<4>(src, w, h, dst, dw, dh);
}
