// Picture headers against their files: whole header fields, the size each
// format's file can hold, refusal before the decoder allocates, and decoding
// from memory. The damaged pictures here once cost gigabytes or a long stall.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/gfx.h"
#include "gfx/picture.h"
#include "gfx/picture_size.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads whitespace-separated hex pairs into bytes; %n gives the characters consumed so text can
// move past each match, and the loop stops at the end or at the first token that is not hex. The
// %2x width caps a byte at two digits, so joined literals such as "60 ea" then "00 00" (read as
// "ea00") still split into ea and 00.
Bytes hex(const char* text) {
    Bytes out;
    unsigned v;
    int n;
    while (std::sscanf(text, " %2x%n", &v, &n) == 1) {
        out.push_back(static_cast<uint8_t>(v));
        text += n;
    }
    return out;
}

// Takes b by value and grows it with zero bytes to size; a longer b is cut to size instead.
Bytes padded(Bytes b, size_t size) {
    b.resize(size, 0);
    return b;
}

// 54-byte BMP whose header-size field is 0x0100000C: not the 12 of the old
// OS/2 header, so width and height are the 32-bit fields 12288 x 60000.
Bytes bmp_high_header_size() {
    return padded(hex("42 4d 36 00 00 00 00 00 00 00 36 00 00 00 0c 00 00 01 00 30 00 00 60 ea"
                      "00 00 01 00 18 00"),
                  54);
}
// 18-byte run-length TGA announcing 32-bit 16384 x 8192 and no pixel data.
Bytes tga_rle_empty() { return hex("00 00 0a 00 00 00 00 00 00 00 00 00 00 40 00 20 20 00"); }

// Overwrites consecutive bytes of a copy starting at offset at; at plus the number of values must
// stay within b.size(), since operator[] does no bounds check.
Bytes with(Bytes b, size_t at, std::initializer_list<uint8_t> values) {
    for (uint8_t v : values) b[at++] = v;
    return b;
}

// The width and height are int64_t so that rows expecting 2147483648 can state it. refusal is
// compared with picture_size_refusal for the whole buffer's size.
struct HeaderCase {
    const char* name;
    Bytes bytes;
    PictureKind kind;
    int64_t width, height;
    const char* refusal;  // "" when allowed
};

// The decode test reuses this list, so any row added here with a refusal also goes through
// picture_decode, unless it is a short hand-made JPEG.
std::vector<HeaderCase> header_cases() {
    const Bytes bmp = bmp_high_header_size();
    const Bytes tga = tga_rle_empty();
    // A true 2 x 2 24-bit BMP: 54 bytes of headers, 2 rows of 8 bytes.
    Bytes good_bmp = padded(hex("42 4d 46 00 00 00 00 00 00 00 36 00 00 00 28 00 00 00 02 00 00 00 02 00"
                                "00 00 01 00 18 00"),
                            70);
    // 4 x 2 pixels at 3 bytes each fill exactly the 24 bytes after the 18-byte header. The 4 x 3
    // row patched from it is therefore one row short.
    Bytes tga_raw_4x2 = padded(hex("00 00 02 00 00 00 00 00 00 00 00 00 04 00 02 00 18 00"), 18 + 24);
    // Two refusals are kept apart: fixed limits ("Picture too large") and what the file's bytes
    // could hold ("too large for its file"), besides zero sizes. The 2 x 3 row passes in the same
    // 70 bytes where 2 x 30 does not, so the file check is a bound rather than an exact row count.
    // The most negative BMP height is expected as its magnitude, 2147483648.
    return {
        {"bmp header size with high bits", bmp, PICTURE_BMP, 12288, 60000, "Picture too large (12288 x 60000)"},
        {"bmp height 0x7fffffff", with(bmp, 22, {0xff, 0xff, 0xff, 0x7f}), PICTURE_BMP, 12288, 0x7fffffff,
         "Picture too large (12288 x 2147483647)"},
        {"bmp within the limits, not in 54 bytes", with(bmp, 22, {0xd0, 0x07, 0, 0}), PICTURE_BMP, 12288, 2000,
         "Picture too large for its file (12288 x 2000 in 54 bytes)"},
        {"bmp most negative height", with(bmp, 22, {0, 0, 0, 0x80}), PICTURE_BMP, 12288, 2147483648LL,
         "Picture too large (12288 x 2147483648)"},
        {"bmp old header, 16-bit fields", with(with(bmp, 14, {12, 0, 0, 0}), 18, {0x00, 0x30, 0x60, 0xea, 1, 0, 24, 0}),
         PICTURE_BMP, 12288, 60000, "Picture too large (12288 x 60000)"},
        {"bmp 2 x 2 in its 70 bytes", good_bmp, PICTURE_BMP, 2, 2, ""},
        {"bmp 2 x 3 in 70 bytes", with(good_bmp, 22, {3}), PICTURE_BMP, 2, 3, ""},
        {"bmp 2 x 30 in 70 bytes", with(good_bmp, 22, {30}), PICTURE_BMP, 2, 30,
         "Picture too large for its file (2 x 30 in 70 bytes)"},
        {"tga run-length, no pixels", tga, PICTURE_TGA, 16384, 8192,
         "Picture too large for its file (16384 x 8192 in 18 bytes)"},
        {"tga raw, no pixels", with(tga, 2, {2}), PICTURE_TGA, 16384, 8192,
         "Picture too large for its file (16384 x 8192 in 18 bytes)"},
        {"tga 65535 x 65535", with(tga, 12, {0xff, 0xff, 0xff, 0xff}), PICTURE_TGA, 65535, 65535,
         "Picture too large (65535 x 65535)"},
        {"tga raw 4 x 2 in its bytes", tga_raw_4x2, PICTURE_TGA, 4, 2, ""},
        {"tga 0 x 8192", with(tga, 12, {0, 0}), PICTURE_TGA, 0, 8192, "Picture has no pixels (0 x 8192)"},
        {"bmp 12288 x 0", with(bmp, 22, {0, 0, 0, 0}), PICTURE_BMP, 12288, 0, "Picture has no pixels (12288 x 0)"},
        {"tga raw 4 x 3 one row short", with(tga_raw_4x2, 14, {3}), PICTURE_TGA, 4, 3,
         "Picture too large for its file (4 x 3 in 42 bytes)"},
        // 24 bytes of run-length data hold at most 6 packets of 128 pixels.
        {"tga run-length 768 pixels in 24 bytes", with(with(tga_raw_4x2, 2, {10}), 12, {0, 3, 1, 0}), PICTURE_TGA,
         768, 1, ""},
        {"tga run-length 769 pixels in 24 bytes", with(with(tga_raw_4x2, 2, {10}), 12, {1, 3, 1, 0}), PICTURE_TGA,
         769, 1, "Picture too large for its file (769 x 1 in 42 bytes)"},
        {"png 16384 x 8192 in 33 bytes",
         padded(hex("89 50 4e 47 0d 0a 1a 0a 00 00 00 0d 49 48 44 52 00 00 40 00 00 00 20 00 08 06 00 00 00"), 33),
         PICTURE_PNG, 16384, 8192, "Picture too large for its file (16384 x 8192 in 33 bytes)"},
        {"png width 2^31", padded(hex("89 50 4e 47 0d 0a 1a 0a 00 00 00 0d 49 48 44 52 80 00 00 00 00 00 00 01"
                                      "08 06 00 00 00"), 33),
         PICTURE_PNG, 2147483648LL, 1, "Picture too large (2147483648 x 1)"},
        {"jpeg frame after junk bytes", hex("ff d8 00 00 ff e0 00 04 00 00 12 ff c0 00 0b 08 40 00 40 00 01 01 11 00"),
         PICTURE_JPG, 16384, 16384, "Picture too large (16384 x 16384)"},
        {"jpeg 4096 x 4096 in 24 bytes", hex("ff d8 ff c2 00 0b 08 10 00 10 00 01 01 11 00 ff da 00 08 01 01 00 00 3f"),
         PICTURE_JPG, 4096, 4096, "Picture too large for its file (4096 x 4096 in 24 bytes)"},
    };
}

// Every row's header must be readable and report the expected size. The refusal is judged against
// the whole buffer size, headers included, which is why the messages say 54, 18 or 42 bytes.
TEST(PictureSize, HeadersAgainstTheirFiles) {
    for (const HeaderCase& c : header_cases()) {
        PictureSize s;
        ASSERT_TRUE(picture_header_size(c.bytes.data(), c.bytes.size(), c.kind, s)) << c.name;
        EXPECT_EQ(s.width, c.width) << c.name;
        EXPECT_EQ(s.height, c.height) << c.name;
        EXPECT_EQ(picture_size_refusal(s, c.bytes.size()), c.refusal) << c.name;
    }
}

// Each buffer ends before the fields the reader needs (17 of TGA's 18 header bytes, 33 BMP bytes,
// 28 PNG bytes), so picture_header_size must return false. The last JPEG puts a start-of-scan
// segment (ff da) before its frame header (ff c0), and it too must not yield a size.
TEST(PictureSize, HeadersCutShortAreNotRead) {
    const Bytes bmp = bmp_high_header_size();
    const struct { PictureKind kind; Bytes bytes; } cases[] = {
        {PICTURE_TGA, Bytes(17, 0)},
        {PICTURE_BMP, Bytes(bmp.begin(), bmp.begin() + 33)},
        {PICTURE_PNG, Bytes(28, 0)},
        {PICTURE_JPG, hex("ff d8 ff e0 00 10 4a 46")},
        {PICTURE_JPG, hex("ff d8 ff da 00 08 01 01 00 00 3f 00 ff c0 00 0b 08 00 10 00 10 01 01 11 00")},
    };
    for (const auto& c : cases) {
        PictureSize s;
        // c.kind is streamed because the rows have no name.
        EXPECT_FALSE(picture_header_size(c.bytes.data(), c.bytes.size(), c.kind, s)) << c.kind;
    }
}

// ru_maxrss is the process's peak resident size, which Linux reports in kilobytes; the 64 * 1024
// bound below relies on that unit. The peak never falls, so two readings only show growth.
size_t peak_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<size_t>(u.ru_maxrss);
}

// A real JPEG written here, its frame header then set to 4096 x 4096.
Bytes jpeg_claiming_4096() {
    // The file name carries the process id, so parallel test runs do not clash; the file is read
    // back and removed.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 8, 24, SDL_PIXELFORMAT_RGB24);
    const std::string path = "/tmp/vantor_picture_test_" + std::to_string(getpid()) + ".jpg";
    EXPECT_EQ(IMG_SaveJPG(s, path.c_str(), 80), 0);
    SDL_FreeSurface(s);
    Bytes b;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF) b.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    std::remove(path.c_str());
    // Finds the first ff c0 frame header after the two start bytes; i + 9 < size keeps the writes
    // at i + 5 to i + 8 inside the buffer. Those four bytes are the big-endian height and width,
    // each set to 10 00, that is 4096.
    for (size_t i = 2; i + 9 < b.size(); ++i) {
        if (b[i] == 0xFF && b[i + 1] == 0xC0) {
            b[i + 5] = b[i + 7] = 0x10;
            b[i + 6] = b[i + 8] = 0x00;
            break;
        }
    }
    return b;
}

// The damaged pictures of the header table go through the decoder entry:
// refused with the table's message, and the process's peak memory barely
// moves (the old path decoded 12288 x 60000 pixels, 2.3 GB).
TEST(PictureDecode, HostileHeadersAreRefusedBeforeDecoding) {
    // Taken before this test allocates anything, so the final check bounds only what the refusals
    // add to the peak.
    const size_t before = peak_kb();
    std::vector<HeaderCase> cases = header_cases();
    const Bytes jpeg = jpeg_claiming_4096();
    // The real file must be longer than 100 bytes, because the loop uses a size under 100 to skip
    // the hand-made JPEG rows.
    ASSERT_GT(jpeg.size(), 100u);
    cases.push_back({"real jpeg claiming 4096 x 4096", jpeg, PICTURE_JPG, 4096, 4096, ""});
    const std::string jpeg_refusal =
        "Picture too large for its file (4096 x 4096 in " + std::to_string(jpeg.size()) + " bytes)";
    // refusal is a bare pointer into jpeg_refusal, which must outlive the loop. The text names the
    // encoded file's byte count, which is known only once the encoder has run.
    cases.back().refusal = jpeg_refusal.c_str();
    for (const HeaderCase& c : cases) {
        // The JPEG detector itself turns away the hand-made JPEG headers.
        if (!*c.refusal || (c.kind == PICTURE_JPG && c.bytes.size() < 100)) continue;
        // Only TGA gets an extension; every other format must be recognised from its bytes alone.
        const char* ext = c.kind == PICTURE_TGA ? "tga" : nullptr;
        // Starting at PICTURE_DECODED means PICTURE_FAILED can only come from picture_decode
        // itself.
        PictureStatus status = PICTURE_DECODED;
        // Cleared so that the message checked below is the one this call set, not one left by an
        // earlier call.
        SDL_ClearError();
        SDL_Surface* s = picture_decode(c.bytes.data(), c.bytes.size(), ext, &status);
        EXPECT_EQ(s, nullptr) << c.name;
        EXPECT_EQ(status, PICTURE_FAILED) << c.name;
        EXPECT_STREQ(SDL_GetError(), c.refusal) << c.name;
        if (s) SDL_FreeSurface(s);
    }
    // 64 MB of peak growth is allowed, far below the 2.3 GB a decoded 12288 x 60000 header would
    // take.
    EXPECT_LT(peak_kb() - before, 64u * 1024u) << "peak memory grew by more than 64 MB";
}

TEST(PictureDecode, SmallPicturesDecodeFromMemory) {
    Bytes tga = padded(hex("00 00 02 00 00 00 00 00 00 00 00 00 04 00 02 00 18 00"), 18 + 24);
    // The pixel bytes take their own offsets, 18 to 41.
    for (size_t i = 18; i < tga.size(); ++i) tga[i] = static_cast<uint8_t>(i);
    Bytes bmp = padded(hex("42 4d 46 00 00 00 00 00 00 00 36 00 00 00 28 00 00 00 02 00 00 00 02 00"
                           "00 00 01 00 18 00"),
                       70);
    // The BMP decodes with a null extension, whereas the TGA needs "tga", as the "dat" check below
    // shows.
    const struct { const char* name; Bytes bytes; const char* ext; int w, h; } cases[] = {
        {"tga", tga, "tga", 4, 2},
        {"bmp", bmp, "bmp", 2, 2},
        {"bmp without extension", bmp, nullptr, 2, 2},
    };
    for (const auto& c : cases) {
        PictureStatus status;
        SDL_Surface* s = picture_decode(c.bytes.data(), c.bytes.size(), c.ext, &status);
        ASSERT_NE(s, nullptr) << c.name << ": " << SDL_GetError();
        EXPECT_EQ(status, PICTURE_DECODED);
        EXPECT_EQ(s->w, c.w) << c.name;
        EXPECT_EQ(s->h, c.h) << c.name;
        SDL_FreeSurface(s);
    }
    // The same TGA without its extension is no picture the engine knows.
    PictureStatus status;
    // With a "dat" extension the TGA's bytes are not recognised, and SDL's error text says so.
    EXPECT_EQ(picture_decode(tga.data(), tga.size(), "dat", &status), nullptr);
    EXPECT_STREQ(SDL_GetError(), "Unsupported image format");
    // Colour-index BMPs are refused before decoding.
    Bytes indexed = with(bmp, 28, {8});
    EXPECT_EQ(picture_decode(indexed.data(), indexed.size(), nullptr, &status), nullptr);
    EXPECT_EQ(status, PICTURE_PALETTED);
}

}  // namespace
