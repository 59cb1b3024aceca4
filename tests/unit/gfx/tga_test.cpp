// TGA encoder byte for byte, the writer, and the screenshot name search.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "gfx/gfx.h"

namespace {

using Bytes = std::vector<uint8_t>;

// RGB picture of `n` pixels from a list of colours (one int 0xRRGGBB each).
Bytes rgb_pixels(const std::vector<uint32_t>& colours) {
    // Each colour becomes its red, green and blue bytes in that order, so 0x102030 gives 0x10,
    // 0x20, 0x30; the high byte of the int is dropped.
    Bytes p;
    for (uint32_t c : colours) {
        p.push_back(static_cast<uint8_t>(c >> 16));
        p.push_back(static_cast<uint8_t>(c >> 8));
        p.push_back(static_cast<uint8_t>(c));
    }
    return p;
}

// Reference decoder of the pixel data: returns blue, green, red triples, and
// the packet headers seen; fails the test on a malformed stream.
Bytes decode_rle(const Bytes& file, size_t pixels, std::vector<uint8_t>* headers = nullptr) {
    Bytes out;
    // Pixel data starts right after the fixed header; the loop runs until exactly `pixels` triples
    // are produced, however many packets that takes.
    size_t pos = TGA_HEADER_SIZE;
    while (out.size() < pixels * 3) {
        if (pos >= file.size()) {
            ADD_FAILURE() << "stream ends early";
            return out;
        }
        const uint8_t h = file[pos++];
        if (headers) headers->push_back(h);
        // The low seven bits hold the pixel count minus one, so header 0x00 covers one pixel and
        // 0xFE is a run of 127; the high bit chooses a run (one triple repeated n times) over a
        // raw packet (n literal triples).
        const size_t n = (h & 0x7F) + 1u;
        if (h & 0x80) {
            for (size_t i = 0; i < n; ++i) out.insert(out.end(), file.begin() + pos, file.begin() + pos + 3);
            pos += 3;
        } else {
            out.insert(out.end(), file.begin() + pos, file.begin() + pos + n * 3);
            pos += n * 3;
        }
    }
    // Checking that the stream ends exactly here makes trailing bytes or an extra empty packet
    // fail the test.
    EXPECT_EQ(pos, file.size()) << "bytes after the last packet";
    EXPECT_EQ(out.size(), pixels * 3) << "packets overrun the picture";
    return out;
}

// Swaps the first and third byte of each triple, giving the blue, green, red order the encoder
// writes to the file.
Bytes to_bgr(const Bytes& rgb) {
    Bytes b(rgb.size());
    for (size_t i = 0; i < rgb.size(); i += 3) {
        b[i] = rgb[i + 2];
        b[i + 1] = rgb[i + 1];
        b[i + 2] = rgb[i];
    }
    return b;
}

TEST(TgaEncode, HeaderFields) {
    const Bytes px(300 * 2 * 3, 7);
    for (bool compress : {false, true}) {
        Bytes f;
        tga_encode(px.data(), 300, 2, compress, f);
        ASSERT_GE(f.size(), 18u);
        // Expected 18-byte header: image type 10 for run-length data or 2 for raw, width 300 as
        // little-endian bytes 0x2C 0x01, height 2, then 24 bits per pixel and a zero descriptor
        // byte.
        const Bytes expected{0, 0, static_cast<uint8_t>(compress ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             300 & 0xFF, 300 >> 8, 2, 0, 24, 0};
        EXPECT_EQ(Bytes(f.begin(), f.begin() + 18), expected);
    }
}

TEST(TgaEncode, RawSwapsToBlueGreenRed) {
    const Bytes px = rgb_pixels({0x102030, 0x405060, 0x708090, 0xA0B0C0});
    Bytes f;
    tga_encode(px.data(), 2, 2, false, f);
    // A raw 2 x 2 picture is only the header plus four triples, with no packet headers.
    ASSERT_EQ(f.size(), 18u + 12u);
    EXPECT_EQ(Bytes(f.begin() + 18, f.end()), to_bgr(px));
}

TEST(TgaEncode, OneColourFrameIsAllRuns) {
    const int w = 640, h = 480;
    const Bytes px(static_cast<size_t>(w) * h * 3, 0x42);
    Bytes f;
    tga_encode(px.data(), w, h, true, f);
    // 307200 = 2418 x 127 + 114.
    ASSERT_EQ(f.size(), 18u + 2419u * 4u);
    // Every full run carries count minus one, 126, with the run bit set; each run packet is 4
    // bytes, one header and one triple, hence the stride.
    for (int i = 0; i < 2418; ++i) ASSERT_EQ(f[18 + i * 4], 0x80 + 126) << i;
    EXPECT_EQ(f[18 + 2418 * 4], 0x80 + 113);
    EXPECT_EQ(decode_rle(f, static_cast<size_t>(w) * h), px);
}

TEST(TgaEncode, AllDifferentPixelsGiveFullRawPackets) {
    const int w = 640, h = 480;
    const size_t n = static_cast<size_t>(w) * h;
    std::vector<uint32_t> colours(n);
    // Using the index as the colour makes every pixel differ from its neighbour (307200 stays
    // below 2^24), so no run can form.
    for (size_t i = 0; i < n; ++i) colours[i] = static_cast<uint32_t>(i);
    const Bytes px = rgb_pixels(colours);
    Bytes raw, rle;
    tga_encode(px.data(), w, h, false, raw);
    tga_encode(px.data(), w, h, true, rle);
    // Ceiling of n / 127: 307200 pixels need 2419 raw packets, and each adds just one header byte
    // to the raw size.
    const size_t packets = (n + 126) / 127;
    EXPECT_EQ(rle.size(), raw.size() + packets);
    std::vector<uint8_t> headers;
    EXPECT_EQ(decode_rle(rle, n, &headers), to_bgr(px));
    ASSERT_EQ(headers.size(), packets);
    for (size_t i = 0; i + 1 < headers.size(); ++i) ASSERT_EQ(headers[i], 126) << i;
    // The last packet holds the leftover pixels minus one: 307200 - 2418 x 127 - 1 = 113.
    EXPECT_EQ(headers.back(), n - (packets - 1) * 127 - 1);
}

struct PacketCase {
    const char* what;
    std::vector<uint32_t> colours;
    // `what` labels a failing case; `colours` is a single row; `data` excludes the 18 header
    // bytes.
    Bytes data;  // expected bytes after the header
};

class TgaPackets : public ::testing::TestWithParam<PacketCase> {};

TEST_P(TgaPackets, ExactBytes) {
    const PacketCase& c = GetParam();
    const Bytes px = rgb_pixels(c.colours);
    Bytes f;
    tga_encode(px.data(), static_cast<int>(c.colours.size()), 1, true, f);
    EXPECT_EQ(Bytes(f.begin() + 18, f.end()), c.data) << c.what;
}

// The encoder writes blue first, so colour A appears in the file as 0x0A 0x0B 0x0C, and B =
// 0x112233 as 0x33 0x22 0x11.
const uint8_t A0 = 0x0A, A1 = 0x0B, A2 = 0x0C;  // colour A = 0x0C0B0A in file order A0 A1 A2
const uint32_t A = 0x0C0B0A, B = 0x112233, C = 0x445566;

// Two equal neighbours already form a run (0x81 = two pixels), so a raw packet ends just before
// them, and a raw packet of three pixels has header 0x02.
INSTANTIATE_TEST_SUITE_P(
    Cases, TgaPackets,
    ::testing::Values(
        PacketCase{"single pixel", {A}, {0x00, A0, A1, A2}},
        PacketCase{"raw packet ending at the last pixel adds no empty packet",
                   {A, B, C}, {0x02, A0, A1, A2, 0x33, 0x22, 0x11, 0x66, 0x55, 0x44}},
        PacketCase{"run then one raw pixel", {A, A, B}, {0x81, A0, A1, A2, 0x00, 0x33, 0x22, 0x11}},
        PacketCase{"raw stops before a run", {B, A, A}, {0x00, 0x33, 0x22, 0x11, 0x81, A0, A1, A2}},
        PacketCase{"run ending at the last pixel", {B, C, A, A, A},
                   {0x01, 0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0x82, A0, A1, A2}}));

TEST(TgaEncode, LongRunSplitsAt127AndLeftoverPixel) {
    // 128 copies of A then B: the run stops at its 127 cap, and the one A left over cannot form a
    // run with B, so it joins B in a two-pixel raw packet.
    std::vector<uint32_t> colours(128, A);
    colours.push_back(B);
    const Bytes px = rgb_pixels(colours);
    Bytes f;
    tga_encode(px.data(), static_cast<int>(colours.size()), 1, true, f);
    // 127-pixel run, then a raw packet holding the 128th A and B.
    const Bytes expected{0xFE, A0, A1, A2, 0x01, A0, A1, A2, 0x33, 0x22, 0x11};
    EXPECT_EQ(Bytes(f.begin() + 18, f.end()), expected);
}

TEST(TgaEncode, RunsCrossRowEnds) {
    const Bytes px(4 * 3 * 3, 0x55);  // 4 x 3, one colour
    Bytes f;
    tga_encode(px.data(), 4, 3, true, f);
    // 0x8B = 0x80 + 11, one run of all 12 pixels, rather than three runs split at each row of 4.
    const Bytes expected{0x8B, 0x55, 0x55, 0x55};
    EXPECT_EQ(Bytes(f.begin() + 18, f.end()), expected);
}

TEST(TgaEncode, LayoutsGiveTheSameFile) {
    std::mt19937 rng(7);
    const int w = 37, h = 11;
    Bytes rgb(static_cast<size_t>(w) * h * 3);
    // Few colours, so that runs and raw packets alternate.
    for (size_t i = 0; i < rgb.size(); i += 3) {
        // Fixed seed, so the picture is the same on every run; only three grey-ish colours, v, 2v,
        // 3v.
        const uint8_t v = static_cast<uint8_t>(rng() % 3);
        rgb[i] = v;
        rgb[i + 1] = static_cast<uint8_t>(v * 2);
        rgb[i + 2] = static_cast<uint8_t>(v * 3);
    }
    const Bytes bgr = to_bgr(rgb);
    Bytes bgra;
    for (size_t i = 0; i < bgr.size(); i += 3) {
        bgra.insert(bgra.end(), bgr.begin() + i, bgr.begin() + i + 3);
        // The fourth byte is the low byte of the offset, different per pixel, so any use of it
        // would change the file.
        bgra.push_back(static_cast<uint8_t>(i));  // alpha is ignored
    }
    for (bool compress : {false, true}) {
        Bytes a, b, c;
        // RGB, BGR and BGRA inputs of one picture must give byte-identical files in both modes.
        tga_encode(rgb.data(), w, h, compress, a, TGA_RGB);
        tga_encode(bgr.data(), w, h, compress, b, TGA_BGR);
        tga_encode(bgra.data(), w, h, compress, c, TGA_BGRA);
        EXPECT_EQ(a, b);
        EXPECT_EQ(a, c);
    }
}

TEST(TgaEncode, RandomPicturesRoundTripWithinBound) {
    std::mt19937 rng(1234);
    for (int trial = 0; trial < 200; ++trial) {
        const int w = 1 + static_cast<int>(rng() % 300), h = 1 + static_cast<int>(rng() % 5);
        const int palette = 1 + static_cast<int>(rng() % 4);
        Bytes rgb(static_cast<size_t>(w) * h * 3);
        uint8_t v = 0;
        for (size_t i = 0; i < rgb.size(); i += 3) {
            // The value changes on about one pixel in three, to one of `palette` levels, giving
            // runs of varying length that also cross row ends.
            if (rng() % 3 == 0) v = static_cast<uint8_t>(rng() % palette);
            rgb[i] = rgb[i + 1] = rgb[i + 2] = v;
        }
        // The buffer is filled with 0xCD past the bound, and this overload writes into raw memory
        // and returns the size used.
        Bytes f(tga_encoded_max(w, h) + 64, 0xCD);
        const size_t size = tga_encode(rgb.data(), w, h, true, f.data());
        ASSERT_LE(size, tga_encoded_max(w, h));
        // The first byte past tga_encoded_max must still be 0xCD, so the encoder wrote nothing
        // beyond the bound.
        EXPECT_EQ(f[tga_encoded_max(w, h)], 0xCD);
        f.resize(size);
        ASSERT_EQ(decode_rle(f, static_cast<size_t>(w) * h), to_bgr(rgb)) << "trial " << trial;
    }
}

TEST(TgaSave, WritesTheEncodedFileAndSkipsAMissingFolder) {
    char dir[] = "/tmp/vantor_tga_XXXXXX";
    // mkdtemp replaces the XXXXXX with a fresh name and creates the folder, so runs do not
    // collide.
    ASSERT_NE(mkdtemp(dir), nullptr);
    const Bytes px = rgb_pixels({A, A, B, C, C, C});
    const std::string path = std::string(dir) + "/shot.tga";
    for (bool compress : {false, true}) {
        // Both passes write the same path; the second must fully replace the first, since its
        // bytes are compared against the compressed encoding.
        ASSERT_TRUE(tga_save(path.c_str(), px.data(), 3, 2, compress));
        Bytes expected, got;
        tga_encode(px.data(), 3, 2, compress, expected);
        FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        int ch;
        while ((ch = std::fgetc(f)) != EOF) got.push_back(static_cast<uint8_t>(ch));
        std::fclose(f);
        EXPECT_EQ(got, expected);
    }
    // The "video" subfolder is never created, so the save must fail and leave no file behind.
    const std::string missing = std::string(dir) + "/video/00000000.tga";
    EXPECT_FALSE(tga_save(missing.c_str(), px.data(), 3, 2, false));
    EXPECT_EQ(access(missing.c_str(), F_OK), -1);
    std::remove(path.c_str());
    rmdir(dir);
}

// Stands in for a file-exists check: screenshot_next_index asks it about each candidate name.
std::set<std::string> present;
bool fake_exists(const char* name) { return present.count(name) != 0; }

TEST(Screenshot, NamesAndSearch) {
    // Names are "screen" plus a two-digit zero-padded index plus ".tga".
    EXPECT_EQ(screenshot_name(0), "screen00.tga");
    EXPECT_EQ(screenshot_name(7), "screen07.tga");
    EXPECT_EQ(screenshot_name(42), "screen42.tga");
    EXPECT_EQ(screenshot_name(99), "screen99.tga");

    present.clear();
    EXPECT_EQ(screenshot_next_index(fake_exists), 0);
    for (int i = 0; i < 5; ++i) present.insert(screenshot_name(i));
    EXPECT_EQ(screenshot_next_index(fake_exists), 5);
    present.erase("screen02.tga");
    // Removing screen02 makes the answer 2, so the search returns the lowest free index, not one
    // past the highest.
    EXPECT_EQ(screenshot_next_index(fake_exists), 2);
    for (int i = 0; i < 100; ++i) present.insert(screenshot_name(i));
    // With all 100 names taken there is no free index and the result is -1.
    EXPECT_EQ(screenshot_next_index(fake_exists), -1);
}

}  // namespace
