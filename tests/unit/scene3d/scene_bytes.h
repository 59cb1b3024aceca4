// Byte builders for scene fixtures: 3DS chunks (little-endian) and LWO2
// chunks (big-endian), written out field by field in the tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

#include "scene3d/scene.h"

using Bytes = std::string;

// Writes the low byte first and drops any bits above 16, so le16(0x12345) gives the bytes 0x45
// 0x23.
inline Bytes le16(uint32_t v) { return Bytes{char(v & 0xFF), char(v >> 8 & 0xFF)}; }
// Joins two le16 halves, low half first, so le32(0x01020304) gives the bytes 04 03 02 01.
inline Bytes le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }
// Copies the float's bit pattern into a word, then writes that word little-endian, so the byte
// order does not depend on the host.
inline Bytes lef(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return le32(b);
}
// Same as le16 but high byte first, so be16(0x1234) gives 0x12 0x34; the big-endian builders below
// feed the LWO2 chunks.
inline Bytes be16(uint32_t v) { return Bytes{char(v >> 8 & 0xFF), char(v & 0xFF)}; }
inline Bytes be32(uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }
inline Bytes bef(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return be32(b);
}
// Appends the terminating zero byte that the readers look for at the end of a name.
inline Bytes cstr(const std::string& s) { return s + Bytes(1, '\0'); }
inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out += p;
    return out;
}

// 3DS chunk: id, length (header included), payload.
inline Bytes chunk(uint16_t id, const Bytes& payload) {
    // The length field counts the 6-byte header (2 for the id, 4 for the length) plus the payload,
    // so a 10-byte payload is written with length 16.
    return le16(id) + le32(static_cast<uint32_t>(payload.size() + 6)) + payload;
}
// Nests the payload in two chunk headers, so the outer length is the payload size plus 12.
inline Bytes main3ds(const Bytes& payload) { return chunk(0x4D4D, chunk(0x3D3D, payload)); }
inline Bytes vertices3ds(std::initializer_list<float> xyz) {
    // The count is the number of floats divided by three, rounded down.
    Bytes p = le16(static_cast<uint32_t>(xyz.size() / 3));
    for (float f : xyz) p += lef(f);
    return chunk(0x4110, p);
}
// Face list with its nested chunks appended inside it.
inline Bytes faces3ds(std::initializer_list<uint16_t> abc, const Bytes& nested = "") {
    Bytes p = le16(static_cast<uint32_t>(abc.size() / 3));
    int i = 0;
    for (uint16_t v : abc) {
        p += le16(v);
        // A 16-bit flag word of 7 follows every third index, so each face takes 8 bytes: three
        // indices and the flags.
        if (++i % 3 == 0) p += le16(7);
    }
    // Nested chunks are placed after the face records inside the same chunk, so the face chunk's
    // length covers them.
    return chunk(0x4120, p + nested);
}
inline Bytes uvs3ds(std::initializer_list<float> uv) {
    Bytes p = le16(static_cast<uint32_t>(uv.size() / 2));
    for (float f : uv) p += lef(f);
    return chunk(0x4140, p);
}
inline Bytes facemat3ds(const std::string& name, std::initializer_list<uint16_t> faces) {
    // The payload is the zero-ended name, a 16-bit face count, then one 16-bit face index per
    // entry.
    Bytes p = cstr(name) + le16(static_cast<uint32_t>(faces.size()));
    for (uint16_t f : faces) p += le16(f);
    return chunk(0x4130, p);
}
inline Bytes object3ds(const std::string& name, const Bytes& mesh) {
    // The object chunk holds the zero-ended name, followed by a mesh chunk that wraps the given
    // mesh bytes.
    return chunk(0x4000, cstr(name) + chunk(0x4100, mesh));
}
inline Bytes material3ds(const std::string& name, const Bytes& rest = "") {
    return chunk(0xAFFF, chunk(0xA000, cstr(name)) + rest);
}

// LWO2: FORM header with its size, then the chunks.
inline Bytes lwo_chunk(const char* id, const Bytes& payload) {
    // LWO2 chunks carry a 4-byte big-endian length that leaves out the 8-byte header, unlike the
    // 3DS chunks above.
    return Bytes(id, 4) + be32(static_cast<uint32_t>(payload.size())) + payload;
}
inline Bytes lwo_sub(const char* id, const Bytes& payload) {
    // Subchunks use the same layout but with a 2-byte length.
    return Bytes(id, 4) + be16(static_cast<uint32_t>(payload.size())) + payload;
}
inline Bytes lwo_form(const Bytes& chunks, const char* type = "LWO2") {
    // The FORM size counts the 4-byte type plus the chunks, but not the 8 bytes of "FORM" and the
    // size itself.
    return Bytes("FORM", 4) + be32(static_cast<uint32_t>(chunks.size() + 4)) + Bytes(type, 4) + chunks;
}
inline Bytes s0(const std::string& s) {
    Bytes b = cstr(s);
    // Pads the name to an even length: "ab" becomes 3 bytes with its zero, so one more zero is
    // added; "abc" is already 4 bytes and stays as it is.
    if (b.size() & 1) b += '\0';
    return b;
}
inline Bytes vx(uint32_t index) {
    // Indices below 0xFF00 take two bytes; larger ones take four: 0xFF, then bits 16–23, then the
    // low 16 bits, so 0x12345 is written as FF 01 23 45.
    if (index < 0xFF00) return be16(index);
    return Bytes(1, char(0xFF)) + Bytes{char(index >> 16 & 0xFF)} + be16(index & 0xFFFF);
}
inline Bytes pnts(std::initializer_list<float> xyz) {
    Bytes p;
    for (float f : xyz) p += bef(f);
    return lwo_chunk("PNTS", p);
}
// Polygons given as corner lists.
inline Bytes pols(std::initializer_list<std::initializer_list<uint32_t>> polys, const char* type = "FACE") {
    // The payload starts with the 4-character polygon type, then each polygon as a 16-bit corner
    // count followed by its corner indices.
    Bytes p(type, 4);
    for (auto& poly : polys) {
        p += be16(static_cast<uint32_t>(poly.size()));
        for (uint32_t v : poly) p += vx(v);
    }
    return lwo_chunk("POLS", p);
}

inline std::unique_ptr<Scene> read3ds(const Bytes& b) {
    // Hands the string's bytes and length straight to the 3DS reader.
    return scene_read_3ds(reinterpret_cast<const uint8_t*>(b.data()), b.size());
}
inline std::unique_ptr<Scene> readlwo(const Bytes& b) {
    return scene_read_lwo(reinterpret_cast<const uint8_t*>(b.data()), b.size());
}
