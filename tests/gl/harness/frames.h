// Helpers for tests that look at recorded frames: the frame written where
// $VANTOR_TEST_FRAMES says (to look at it), bounding boxes of matching
// pixels, and small 3DS files built in memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "harness/harness.h"

namespace harness {

// Frame i of a run; also written to $VANTOR_TEST_FRAMES/<test>_<i>.tga.
inline Image saved_frame(const RunResult& r, size_t i) {
    Image f = r.frame(i);
    if (const char* folder = getenv("VANTOR_TEST_FRAMES")) {
        tga_write(std::string(folder) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                      std::to_string(i) + ".tga",
                  f, false);
    }
    return f;
}

// Clearly red or clearly blue pixels, for pixel_box.
inline bool is_red(Rgba c) { return c.r > 128 && c.g < 80 && c.b < 80; }
inline bool is_blue(Rgba c) { return c.b > 128 && c.r < 80 && c.g < 80; }

// Bounding box of the pixels a test matched, with their number.
struct PixelBox {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, count = 0;
    float cx() const { return (x0 + x1) / 2.0f; }
    float cy() const { return (y0 + y1) / 2.0f; }
    int width() const { return count ? x1 - x0 + 1 : 0; }
    int height() const { return count ? y1 - y0 + 1 : 0; }
};
// The box of the pixels matching `match` inside [x0, x1) x [y0, y1).
template <class Match>
PixelBox pixel_box(const Image& f, int x0, int y0, int x1, int y1, Match match) {
    PixelBox b;
    for (int y = std::max(y0, 0); y < std::min(y1, f.height); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x1, f.width); ++x) {
            if (!match(f.at(x, y))) continue;
            b.x0 = std::min(b.x0, x);
            b.x1 = std::max(b.x1, x);
            b.y0 = std::min(b.y0, y);
            b.y1 = std::max(b.y1, y);
            ++b.count;
        }
    }
    return b;
}

// Little-endian fields and chunks of a 3DS file.
inline std::string bytes_le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
inline std::string bytes_le32(uint32_t v) { return bytes_le16(v & 0xFFFF) + bytes_le16(v >> 16); }
inline std::string bytes_float(float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    return bytes_le32(v);
}
inline std::string chunk_3ds(unsigned id, const std::string& payload) {
    return bytes_le16(id) + bytes_le32(static_cast<uint32_t>(6 + payload.size())) + payload;
}
// A 3DS file of one object holding only vertices, given in engine axes.
inline std::string points_3ds(const std::vector<float>& xyz) {
    std::string v = bytes_le16(static_cast<unsigned>(xyz.size() / 3));
    for (size_t i = 0; i + 2 < xyz.size(); i += 3) {
        v += bytes_float(xyz[i]) + bytes_float(-xyz[i + 2]) + bytes_float(xyz[i + 1]);
    }
    const std::string object = std::string("Obj") + '\0' + chunk_3ds(0x4100, chunk_3ds(0x4110, v));
    return chunk_3ds(0x4D4D, chunk_3ds(0x3D3D, chunk_3ds(0x4000, object)));
}

}  // namespace harness
