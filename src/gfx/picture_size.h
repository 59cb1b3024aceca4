// What a picture file's header announces, read from its bytes without
// decoding, and whether the file could hold that many pixels at all. The
// picture loader refuses a file before its decoder allocates the surface: a
// damaged or hostile header must not cost gigabytes. No SDL, no GL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum PictureKind { PICTURE_TGA, PICTURE_BMP, PICTURE_JPG, PICTURE_PNG };

// Largest picture loaded at all, whatever its file holds.
constexpr int64_t PICTURE_EDGE_MAX = 16384;
constexpr int64_t PICTURE_PIXELS_MAX = 16384LL * 8192LL;

struct PictureSize {
    int64_t width = 0, height = 0;  // as announced, whole header fields, signs dropped
    // The most pixels the file's bytes can hold under the format's best
    // compression: raw or run-length TGA, BMP rows, one Huffman bit per 8 x 8
    // JPEG block, deflate's 1032:1 for PNG rows.
    int64_t max_pixels = 0;
    bool paletted = false;          // colour indexes only (BMP of 8 bits or fewer)
};

// Reads the header of a picture of `kind`; false when the bytes end before
// the fields that give its size (or, for JPEG, before any frame header).
bool picture_header_size(const uint8_t* data, size_t size, PictureKind kind, PictureSize& out);

// Empty when a picture of this size may be decoded, else why not:
// "Picture too large (W x H)" beyond the fixed limits, "Picture has no pixels
// (W x H)" for an edge of 0, "Picture too large for its file (W x H in N
// bytes)" when the file cannot hold it.
std::string picture_size_refusal(const PictureSize& s, size_t file_size);
