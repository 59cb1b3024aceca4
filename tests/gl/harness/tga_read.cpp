// Minimal TGA reading and writing for tests.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "harness/harness.h"

namespace harness {

// Header fields are read at fixed offsets: ID length at byte 0, image type at byte 2 (2 for
// uncompressed, 10 for run-length), little-endian width and height at 12..15, depth at 16, and the
// rows-from-top flag as bit 5 of byte 17. Pixels start after the 18-byte header and the ID.
bool tga_read(const std::string& path, Image& out, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = path + ": " + why;
        return false;
    };
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot open");
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (d.size() < 18) return fail("short header");
    int id_len = d[0], type = d[2];
    int w = d[12] | d[13] << 8, h = d[14] | d[15] << 8, bpp = d[16];
    bool top_down = d[17] & 0x20;
    if (type != 2 && type != 10) return fail("not a true-colour TGA");
    if (bpp != 24 && bpp != 32) return fail("unsupported depth");
    size_t bytes = bpp / 8, n = static_cast<size_t>(w) * h, p = 18 + id_len;
    std::vector<Rgba> px;
    px.reserve(n);
    // Each pixel is stored as blue, green, red and, at 32 bits, alpha; 24-bit pixels get alpha
    // 255. The bounds check rejects a read past the file's end.
    auto take = [&](Rgba& c) {
        if (p + bytes > d.size()) return false;
        c.b = d[p];
        c.g = d[p + 1];
        c.r = d[p + 2];
        c.a = bytes == 4 ? d[p + 3] : 255;
        p += bytes;
        return true;
    };
    while (px.size() < n) {
        Rgba c;
        if (type == 2) {
            if (!take(c)) return fail("truncated pixels");
            px.push_back(c);
            continue;
        }
        if (p >= d.size()) return fail("truncated packet");
        // The packet header's low seven bits hold the count minus one, and its top bit marks a
        // run. So 0x83 repeats the next pixel 4 times, while 0x03 is followed by 4 literal pixels.
        int header = d[p++], count = (header & 0x7f) + 1;
        // A packet that would run past w x h pixels is rejected, so px never holds more than n
        // pixels.
        if (px.size() + count > n) return fail("packet past the picture");
        if (header & 0x80) {
            if (!take(c)) return fail("truncated run");
            px.insert(px.end(), count, c);
        } else {
            for (int i = 0; i < count; i++) {
                if (!take(c)) return fail("truncated raw packet");
                px.push_back(c);
            }
        }
    }
    out.width = w;
    out.height = h;
    out.pixels.resize(n);
    // Bottom-up files are flipped so row 0 is the top: with h = 4, output row 0 comes from stored
    // row 3. A width or height of zero gives an empty image and true.
    for (int y = 0; y < h; y++) {
        int src = top_down ? y : h - 1 - y;
        std::copy(px.begin() + static_cast<size_t>(src) * w, px.begin() + static_cast<size_t>(src + 1) * w,
                  out.pixels.begin() + static_cast<size_t>(y) * w);
    }
    return true;
}

::testing::AssertionResult near(const Image& img, int x, int y, Rgba want, int tolerance) {
    // Out-of-range coordinates are reported as a failure before at() can index outside the pixels.
    // Only red, green and blue are compared; alpha is ignored.
    if (x < 0 || y < 0 || x >= img.width || y >= img.height) {
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") outside the frame";
    }
    const Rgba got = img.at(x, y);
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << int(got.r) << "," << int(got.g)
                                         << "," << int(got.b) << ", expected " << int(want.r) << "," << int(want.g)
                                         << "," << int(want.b);
}

// Always writes an uncompressed picture with rows from the top, and width and height keep only
// their low 16 bits. Byte 17 also records 8 alpha bits when alpha is set.
bool tga_write(const std::string& path, const Image& image, bool alpha) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    uint8_t header[18] = {};
    header[2] = 2;
    header[12] = image.width & 0xff;
    header[13] = image.width >> 8;
    header[14] = image.height & 0xff;
    header[15] = image.height >> 8;
    header[16] = alpha ? 32 : 24;
    header[17] = 0x20 | (alpha ? 8 : 0);  // rows from the top
    fwrite(header, 1, sizeof header, f);
    std::vector<uint8_t> row;
    for (const Rgba& c : image.pixels) {
        row.push_back(c.b);
        row.push_back(c.g);
        row.push_back(c.r);
        if (alpha) row.push_back(c.a);
    }
    bool ok = fwrite(row.data(), 1, row.size(), f) == row.size();
    // True only when every pixel byte was written and fclose succeeded.
    return fclose(f) == 0 && ok;
}

}  // namespace harness
