// The preview channel's frame format: what the engine sends a preview client
// on its loopback port (docs/remote.md). Each frame is a 32-byte header and
// the picture as RGB bytes, rows from the top. Pure: no sockets, no GL.
//
//   offset  size  field (little-endian)
//        0     4  "VPV1"
//        4     4  width, pixels
//        8     4  height, pixels
//       12     4  sequence: frames sent to this client before this one
//       16     4  demo time of the frame, seconds (IEEE float)
//       20     4  play state (2 playing, 4 paused, as the slave reply's)
//       24     4  picture bytes that follow: width * height * 3
//       28     4  0
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t PREVIEW_HEADER_SIZE = 32;
constexpr int PREVIEW_SIZE_MAX = 16384;  // pixels of width or height a client accepts

struct PreviewHeader {
    int width = 0, height = 0;
    uint32_t sequence = 0;
    float time = 0;  // seconds
    int state = 0;
    uint32_t bytes = 0;
};

void preview_header_write(const PreviewHeader& header, uint8_t (&out)[PREVIEW_HEADER_SIZE]);
// Reads a header; false with `error` in words when the bytes are no preview
// header (magic, a size of 0 or above PREVIEW_SIZE_MAX, a byte count other
// than width * height * 3).
bool preview_header_read(const uint8_t* bytes, size_t size, PreviewHeader& out, std::string& error);

// Window pixels as GL reads them (blue, green, red, alpha; rows from the
// bottom) to the channel's RGB rows from the top.
void preview_rgb_from_bgra(const uint8_t* bgra, int width, int height, uint8_t* rgb);
