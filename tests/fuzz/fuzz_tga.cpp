// TGA encoder: the input's first bytes choose the size, the compression and
// the pixel layout, the rest are the pixels (repeated to fill). The file must
// fit the announced bound, carry a true header, and decode back to the same
// blue, green, red pixels.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx/gfx_pure.h"

namespace {

// Reads raw (type 2) or run-length (type 10) 24-bit pixel data; false on any
// packet that runs past the picture or the file.
bool decode(const std::vector<uint8_t>& f, size_t pixels, std::vector<uint8_t>& out) {
    out.clear();
    size_t p = TGA_HEADER_SIZE;
    if (f[2] == 2) {
        if (f.size() != p + pixels * 3) return false;
        out.assign(f.begin() + p, f.end());
        return true;
    }
    while (out.size() < pixels * 3) {
        if (p >= f.size()) return false;
        const uint8_t h = f[p++];
        const size_t n = (h & 0x7F) + 1u;
        if (out.size() / 3 + n > pixels) return false;
        if (h & 0x80) {
            if (p + 3 > f.size()) return false;
            for (size_t i = 0; i < n; ++i) out.insert(out.end(), f.begin() + p, f.begin() + p + 3);
            p += 3;
        } else {
            if (p + 3 * n > f.size()) return false;
            out.insert(out.end(), f.begin() + p, f.begin() + p + 3 * n);
            p += 3 * n;
        }
    }
    return p == f.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const int width = data[0] % 97 + 1;
    const int height = data[1] % 61 + 1;
    const bool compress = data[2] & 1;
    const TgaLayout layout = static_cast<TgaLayout>((data[2] >> 1) % 3);
    const int bytes = layout == TGA_BGRA ? 4 : 3;
    const uint8_t* src = data + 3;
    const size_t src_size = size - 3;
    const size_t pixels = static_cast<size_t>(width) * height;
    std::vector<uint8_t> in(pixels * bytes);
    for (size_t i = 0; i < in.size(); ++i) in[i] = src[i % src_size];

    std::vector<uint8_t> file;
    tga_encode(in.data(), width, height, compress, file, layout);
    if (file.size() > tga_encoded_max(width, height) || file.size() < TGA_HEADER_SIZE) std::abort();
    if (file[2] != (compress ? 10 : 2) || file[16] != 24) std::abort();
    if ((file[12] | (file[13] << 8)) != width || (file[14] | (file[15] << 8)) != height) std::abort();

    std::vector<uint8_t> back;
    if (!decode(file, pixels, back)) std::abort();
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* p = &in[i * bytes];
        const uint8_t bgr[3] = {layout == TGA_RGB ? p[2] : p[0], p[1], layout == TGA_RGB ? p[0] : p[2]};
        if (std::memcmp(bgr, &back[i * 3], 3) != 0) std::abort();
    }
    return 0;
}
