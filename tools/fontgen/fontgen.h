// fontgen: draws the overlay font picture, a 256 x 256 image of 16 x 16 glyph
// cells laid out by the overlay character map, from a built-in 8 x 8 bitmap
// font. No engine, no GL: the picture is plain bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int FONTGEN_SIZE = 256;  // picture edge, pixels
constexpr int FONTGEN_CELL = 16;   // glyph cell edge, pixels

// The 8 x 8 bitmap of a Latin-1 character (row 0 at the top, bit 0 the left
// column). False for characters the built-in font does not draw.
bool fontgen_glyph8(unsigned char c, uint8_t rows[8]);
// The 16 x 16 cell of a character: 256 bytes, 255 where the glyph is set,
// row 0 at the top. Accented letters are composed from their base letter and
// an accent. False (and a clear cell) for characters without a glyph.
bool fontgen_cell(unsigned char c, uint8_t cell[FONTGEN_CELL * FONTGEN_CELL]);
// The whole picture as 32-bit pixels (blue, green, red, alpha; rows from the
// top): white glyphs whose alpha is the glyph mask on a transparent black
// ground. Cells past the end of `map` stay clear.
std::vector<uint8_t> fontgen_render(const char* map, int map_length);
// The picture as an uncompressed 32-bit TGA file (rows stored bottom to top).
std::vector<uint8_t> fontgen_tga(const std::vector<uint8_t>& bgra, int width, int height);
// Renders the overlay map and writes the TGA file; false when it cannot be written.
bool fontgen_write(const std::string& path);
