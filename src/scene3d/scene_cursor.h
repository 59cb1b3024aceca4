// Bounds-checked reading of a byte buffer for the scene readers. Reads past
// the end give zero bytes and leave the cursor at the end, so a truncated file
// simply runs out of data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

struct SceneCursor {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;

    SceneCursor(const uint8_t* d, size_t n) : data(d), size(n) {}

    size_t left() const { return size - pos; }
    bool at_end() const { return pos >= size; }
    void skip(uint64_t n) { pos = n >= left() ? size : pos + static_cast<size_t>(n); }
    void seek(size_t p) { pos = p < size ? p : size; }
    // This cursor moved to `p`.
    SceneCursor at(size_t p) const {
        SceneCursor c = *this;
        c.seek(p);
        return c;
    }

    uint8_t u8() { return pos < size ? data[pos++] : (pos = size, 0); }

    uint16_t u16le() {
        if (left() < 2) return static_cast<uint16_t>(rest_le(2));
        uint16_t v = static_cast<uint16_t>(data[pos] | data[pos + 1] << 8);
        pos += 2;
        return v;
    }
    uint32_t u32le() {
        if (left() < 4) return rest_le(4);
        const uint32_t v = load_u32le(data + pos);
        pos += 4;
        return v;
    }
    float f32le() { return as_float(u32le()); }

    uint16_t u16be() {
        if (left() < 2) return static_cast<uint16_t>(rest_be(2));
        uint16_t v = static_cast<uint16_t>(data[pos] << 8 | data[pos + 1]);
        pos += 2;
        return v;
    }
    uint32_t u32be() {
        if (left() < 4) return rest_be(4);
        const uint32_t v = load_u32be(data + pos);
        pos += 4;
        return v;
    }
    float f32be() { return as_float(u32be()); }

    // Zero-terminated string: every byte up to and including the terminator
    // (or the end of the data) is consumed; at most `keep` bytes are stored.
    // Returns the number of bytes consumed.
    size_t cstring(std::string& out, size_t keep) {
        if (at_end()) {
            out.clear();
            return 0;
        }
        size_t start = pos;
        const void* z = std::memchr(data + pos, 0, left());
        size_t len = z ? static_cast<size_t>(static_cast<const uint8_t*>(z) - (data + pos)) : left();
        out.assign(reinterpret_cast<const char*>(data + pos), len < keep ? len : keep);
        pos += z ? len + 1 : len;
        return pos - start;
    }

    // The next `n` bytes, all of which the data holds (null otherwise, and
    // the cursor does not move): for lists whose length was checked against
    // left(), read without a check per value.
    const uint8_t* take(size_t n) {
        if (n > left()) return nullptr;
        const uint8_t* p = data + pos;
        pos += n;
        return p;
    }
    static uint16_t load_u16le(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
    static uint32_t load_u32le(const uint8_t* p) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return from_le(v);
    }
    static float load_f32le(const uint8_t* p) { return as_float(load_u32le(p)); }
    static uint32_t load_u32be(const uint8_t* p) {
        return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
               static_cast<uint32_t>(p[2]) << 8 | p[3];
    }
    static float load_f32be(const uint8_t* p) { return as_float(load_u32be(p)); }

    static float as_float(uint32_t bits) {
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }

private:
    static uint32_t from_le(uint32_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        return __builtin_bswap32(v);
#else
        return v;
#endif
    }
    // A value cut by the end of the data: the bytes that are there, zeros after.
    uint32_t rest_le(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; i++) v |= static_cast<uint32_t>(u8()) << (8 * i);
        return v;
    }
    uint32_t rest_be(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; i++) v = v << 8 | u8();
        return v;
    }
};
