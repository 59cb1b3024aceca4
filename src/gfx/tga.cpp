// TGA encoder and writer: 24-bit true-colour files, raw (type 2) or run-length
// (type 10) with packets of at most 127 pixels that may cross row ends. The
// encoder works on a memory buffer so that it is tested byte for byte; the
// writer is one fopen/fwrite/fclose. No GL.
#include <cstdio>
#include <cstring>

#include "gfx/gfx_pure.h"

namespace {

// Pixel access per layout: `Bytes` bytes a pixel, colour bytes delivered as
// blue, green, red.
template <TgaLayout L>
struct Pixels {
    static constexpr int Bytes = L == TGA_BGRA ? 4 : 3;
    static bool same(const uint8_t* a, const uint8_t* b) {
        return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
    }
    static void put(uint8_t* out, const uint8_t* p) {
        if (L == TGA_RGB) {
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
        } else {
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
        }
    }
    // `count` pixels in file order.
    static uint8_t* put_many(uint8_t* out, const uint8_t* p, size_t count) {
        if (L == TGA_BGR) {
            std::memcpy(out, p, count * 3);
            return out + count * 3;
        }
        for (size_t i = 0; i < count; ++i, p += Bytes, out += 3) put(out, p);
        return out;
    }
};

void write_header(uint8_t* out, int width, int height, bool compress) {
    std::memset(out, 0, TGA_HEADER_SIZE);
    out[2] = compress ? 10 : 2;
    out[12] = static_cast<uint8_t>(width & 0xFF);
    out[13] = static_cast<uint8_t>((width >> 8) & 0xFF);
    out[14] = static_cast<uint8_t>(height & 0xFF);
    out[15] = static_cast<uint8_t>((height >> 8) & 0xFF);
    out[16] = 24;
    out[17] = 0;
}

// The greedy encoder: a run step (2..127 equal pixels), then a raw step that
// collects pixels until 127 are held or the next pixel repeats the current one.
template <TgaLayout L>
uint8_t* encode_rle(const uint8_t* pixels, size_t n, uint8_t* out) {
    using P = Pixels<L>;
    constexpr int B = P::Bytes;
    size_t i = 0;
    while (i < n) {
        const uint8_t* cur = pixels + i * B;
        size_t run = 1;
        const size_t run_max = n - i < TGA_PACKET_MAX ? n - i : TGA_PACKET_MAX;
        while (run < run_max && P::same(cur + run * B, cur)) ++run;
        if (run >= 2) {
            *out++ = static_cast<uint8_t>(0x80 + (run - 1));
            P::put(out, cur);
            out += 3;
            i += run;
            if (i == n) break;
        }
        // Raw step from pixel i: stops before a pixel that starts a run.
        const size_t start = i;
        const size_t raw_max = n - i < TGA_PACKET_MAX ? n - i : TGA_PACKET_MAX;
        size_t len = 0;
        const uint8_t* p = pixels + i * B;
        while (len < raw_max) {
            if (i + 1 < n && P::same(p, p + B)) break;
            ++len;
            ++i;
            p += B;
        }
        if (len > 0) {
            *out++ = static_cast<uint8_t>(len - 1);
            out = P::put_many(out, pixels + start * B, len);
        }
    }
    return out;
}

template <TgaLayout L>
uint8_t* encode_pixels(const uint8_t* pixels, size_t n, bool compress, uint8_t* out) {
    if (compress) return encode_rle<L>(pixels, n, out);
    return Pixels<L>::put_many(out, pixels, n);
}

}  // namespace

size_t tga_encoded_max(int width, int height) {
    if (width <= 0 || height <= 0) return TGA_HEADER_SIZE;
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Raw packets add one byte per 127 pixels at most; a shorter raw packet is
    // always followed by a run, which costs less than the pixels it covers.
    return TGA_HEADER_SIZE + n * 3 + (n + TGA_PACKET_MAX - 1) / TGA_PACKET_MAX + 2;
}

size_t tga_encode(const uint8_t* pixels, int width, int height, bool compress, uint8_t* out,
                  TgaLayout layout) {
    if (width < 0 || width > 0xFFFF) width = 0;
    if (height < 0 || height > 0xFFFF) height = 0;
    write_header(out, width, height, compress);
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    uint8_t* body = out + TGA_HEADER_SIZE;
    uint8_t* end = body;
    if (n > 0 && pixels) {
        switch (layout) {
            case TGA_BGR: end = encode_pixels<TGA_BGR>(pixels, n, compress, body); break;
            case TGA_BGRA: end = encode_pixels<TGA_BGRA>(pixels, n, compress, body); break;
            default: end = encode_pixels<TGA_RGB>(pixels, n, compress, body); break;
        }
    }
    return static_cast<size_t>(end - out);
}

void tga_encode(const uint8_t* pixels, int width, int height, bool compress, std::vector<uint8_t>& out,
                TgaLayout layout) {
    out.resize(tga_encoded_max(width, height));
    out.resize(tga_encode(pixels, width, height, compress, out.data(), layout));
}

bool tga_write_file(const char* path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

bool tga_save(const char* path, const uint8_t* pixels, int width, int height, bool compress) {
    std::vector<uint8_t> file;
    tga_encode(pixels, width, height, compress, file, TGA_RGB);
    return tga_write_file(path, file.data(), file.size());
}

std::string screenshot_name(int index) {
    char name[16];
    std::snprintf(name, sizeof name, "screen%d%d.tga", (index / 10) % 10, index % 10);
    return name;
}

int screenshot_next_index(bool (*exists)(const char* name)) {
    for (int i = 0; i < 100; ++i) {
        if (!exists(screenshot_name(i).c_str())) return i;
    }
    return -1;
}
