// The preview channel's frame header and pixel layout.
#include "remote/preview_format.h"

#include <cstring>

namespace {

// Stores `v` little-endian, lowest byte first: 0x01020304 becomes 04 03 02 01.
void put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; i++) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Reverses put32: 04 03 02 01 reads as 0x01020304.
uint32_t get32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

}  // namespace

// The float time is copied bit for bit into a uint32 so its IEEE bits travel unchanged; the last
// word is always 0.
void preview_header_write(const PreviewHeader& h, uint8_t (&out)[PREVIEW_HEADER_SIZE]) {
    memcpy(out, "VPV1", 4);
    put32(out + 4, static_cast<uint32_t>(h.width));
    put32(out + 8, static_cast<uint32_t>(h.height));
    put32(out + 12, h.sequence);
    uint32_t time;
    memcpy(&time, &h.time, 4);
    put32(out + 16, time);
    put32(out + 20, static_cast<uint32_t>(h.state));
    put32(out + 24, h.bytes);
    put32(out + 28, 0);
}

// Checks the magic, both sizes and the byte count before it writes anything, so `out` is untouched
// on every failure.
bool preview_header_read(const uint8_t* bytes, size_t size, PreviewHeader& out, std::string& error) {
    if (size < PREVIEW_HEADER_SIZE) {
        error = "preview header too short: " + std::to_string(size) + " bytes";
        return false;
    }
    if (memcmp(bytes, "VPV1", 4) != 0) {
        error = "not a preview frame (no \"VPV1\")";
        return false;
    }
    const uint32_t w = get32(bytes + 4), h = get32(bytes + 8);
    if (w == 0 || h == 0 || w > PREVIEW_SIZE_MAX || h > PREVIEW_SIZE_MAX) {
        error = "preview frame of " + std::to_string(w) + "x" + std::to_string(h) + " pixels";
        return false;
    }
    const uint32_t count = get32(bytes + 24);
    // With both sides at most PREVIEW_SIZE_MAX the product cannot wrap: 16384 * 16384 * 3 =
    // 805306368, below 2^32.
    if (count != w * h * 3) {
        error = "preview frame of " + std::to_string(w) + "x" + std::to_string(h) + " pixels with " +
                std::to_string(count) + " bytes";
        return false;
    }
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.sequence = get32(bytes + 12);
    const uint32_t time = get32(bytes + 16);
    memcpy(&out.time, &time, 4);
    out.state = static_cast<int>(get32(bytes + 20));
    out.bytes = count;
    return true;
}

// Output row y comes from input row height - 1 - y. With height 4, output row 0 is input row 3.
// Each pixel's blue, green, red becomes red, green, blue, and alpha is dropped. `rgb` must hold
// width * height * 3 bytes.
void preview_rgb_from_bgra(const uint8_t* bgra, int width, int height, uint8_t* rgb) {
    const size_t w = static_cast<size_t>(width);
    for (int y = 0; y < height; y++) {
        const uint8_t* in = bgra + static_cast<size_t>(height - 1 - y) * w * 4;
        uint8_t* out = rgb + static_cast<size_t>(y) * w * 3;
        for (size_t x = 0; x < w; x++, in += 4, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
}
