// Picture header sizes and the file-size rule. Pure: bytes in, numbers out.
#include "gfx/picture_size.h"

#include <cstdio>

namespace {

uint32_t le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint32_t be16(const uint8_t* p) { return (p[0] << 8) | p[1]; }
uint32_t be32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
int64_t magnitude(int32_t v) { return v < 0 ? -static_cast<int64_t>(v) : v; }

constexpr size_t TGA_HEADER = 18;
constexpr size_t BMP_FILE_HEADER = 14;

bool tga_size(const uint8_t* d, size_t size, PictureSize& out) {
    if (size < TGA_HEADER) return false;
    out.width = le16(d + 12);
    out.height = le16(d + 14);
    const int64_t bytes_per_pixel = d[16] ? (d[16] + 7) / 8 : 1;
    const int64_t data = static_cast<int64_t>(size - TGA_HEADER);
    if (d[2] & 8) {
        // Run-length: a packet of one count byte and one pixel repeats it at
        // most 128 times.
        out.max_pixels = 128 * ((data + bytes_per_pixel) / (1 + bytes_per_pixel));
    } else {
        out.max_pixels = data / bytes_per_pixel;
    }
    return true;
}

bool bmp_size(const uint8_t* d, size_t size, PictureSize& out) {
    if (size < BMP_FILE_HEADER + 4) return false;
    const uint32_t header = le32(d + 14);
    uint32_t bits;
    uint32_t compression = 0;
    if (header == 12) {  // OS/2 core header: 16-bit fields
        if (size < 26) return false;
        out.width = le16(d + 18);
        out.height = le16(d + 20);
        bits = le16(d + 24);
    } else {  // every later header: 32-bit signed fields
        if (size < 34) return false;
        out.width = magnitude(static_cast<int32_t>(le32(d + 18)));
        out.height = magnitude(static_cast<int32_t>(le32(d + 22)));
        bits = le16(d + 28);
        compression = le32(d + 30);
    }
    // Colour indexes (and their run-length forms, whose end-of-picture code
    // lets a few bytes stand for any size) are never loaded.
    out.paletted = bits <= 8 || compression == 1 || compression == 2;
    const int64_t data = static_cast<int64_t>(size) - 26;
    out.max_pixels = data <= 0 ? 0 : data * 8 / (bits ? bits : 1);
    return true;
}

bool jpg_size(const uint8_t* d, size_t size, PictureSize& out) {
    if (size < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
    // Marker segments up to the first frame header. Bytes between segments
    // are skipped as the decoder skips them.
    size_t pos = 2;
    while (pos + 1 < size) {
        if (d[pos] != 0xFF) {
            ++pos;
            continue;
        }
        const uint8_t m = d[pos + 1];
        if (m == 0xFF) {
            ++pos;
            continue;
        }
        if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {  // no length
            pos += 2;
            continue;
        }
        if (m == 0xD9 || m == 0xDA) return false;  // end, or a scan before any frame
        if (pos + 4 > size) return false;
        const size_t len = be16(d + pos + 2);
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            if (pos + 9 > size) return false;
            out.height = be16(d + pos + 5);
            out.width = be16(d + pos + 7);
            // At best one entropy-coded bit per 8 x 8 block of the file.
            out.max_pixels = static_cast<int64_t>(size) * 8 * 64;
            return true;
        }
        if (len < 2) return false;
        pos += 2 + len;
    }
    return false;
}

bool png_size(const uint8_t* d, size_t size, PictureSize& out) {
    if (size < 29) return false;  // signature, IHDR length, type and fields
    out.width = be32(d + 16);
    out.height = be32(d + 20);
    const int64_t depth = d[24];
    int64_t channels = 1;
    switch (d[25]) {
        case 2: channels = 3; break;
        case 4: channels = 2; break;
        case 6: channels = 4; break;
        default: channels = 1; break;
    }
    // Rows of filter byte + packed samples inflate at most 1032:1.
    const int64_t bits_per_pixel = depth * channels > 0 ? depth * channels : 1;
    const int64_t inflated = static_cast<int64_t>(size) * 1032;
    // pixels p in rows of width w: h * (1 + w * bits / 8) <= inflated, so
    // p * bits / 8 <= inflated is a bound that needs no row arithmetic.
    out.max_pixels = inflated * 8 / bits_per_pixel;
    return true;
}

}  // namespace

bool picture_header_size(const uint8_t* data, size_t size, PictureKind kind, PictureSize& out) {
    out = PictureSize();
    if (!data) return false;
    switch (kind) {
        case PICTURE_TGA: return tga_size(data, size, out);
        case PICTURE_BMP: return bmp_size(data, size, out);
        case PICTURE_JPG: return jpg_size(data, size, out);
        case PICTURE_PNG: return png_size(data, size, out);
    }
    return false;
}

std::string picture_size_refusal(const PictureSize& s, size_t file_size) {
    char text[128];
    const long long w = s.width, h = s.height;
    if (s.width > PICTURE_EDGE_MAX || s.height > PICTURE_EDGE_MAX || s.width * s.height > PICTURE_PIXELS_MAX) {
        std::snprintf(text, sizeof text, "Picture too large (%lld x %lld)", w, h);
        return text;
    }
    if (s.width <= 0 || s.height <= 0) {
        std::snprintf(text, sizeof text, "Picture has no pixels (%lld x %lld)", w, h);
        return text;
    }
    if (s.width * s.height > s.max_pixels) {
        std::snprintf(text, sizeof text, "Picture too large for its file (%lld x %lld in %zu bytes)", w, h, file_size);
        return text;
    }
    return std::string();
}
