// The overlay character map, glyph cells and texture coordinates, the pen
// rule, and the shipped font picture against its generator.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "fontgen.h"
#include "gfx/font.h"

namespace {

// Builds a font from the overlay map on a square grid of FONT_OVERLAY_CELLS per side at 16 pixels.
// The cases below place cell k at column k % 16 and row k / 16; for example, cell 143 is column
// 15, row 8.
Font overlay_font() {
    Font f;
    f.map = FONT_OVERLAY_MAP;
    f.columns = f.rows = FONT_OVERLAY_CELLS;
    f.size = 16;
    return f;
}

}  // namespace

TEST(FontMap, HoldsTheOverlayCellsInOrder) {
    // 167 characters fill ten full rows of 16 and seven cells of an eleventh row. The spot checks
    // take row starts and ends, the second hyphen and the bytes above 0x7f.
    ASSERT_EQ(std::strlen(FONT_OVERLAY_MAP), 167u);
    const struct {
        int cell;
        unsigned char c;
    } cases[] = {
        {0, ' '},   {15, '/'},  {16, '0'},  {32, '@'},  {59, '['},  {62, '^'},  {63, '-'},  {64, '`'},
        {94, '~'},  {95, ' '},  {96, 'C'},  {97, 0xaa}, {105, 0xbf}, {106, 0xc0}, {112, 'A'}, {113, 0xc7},
        {128, '0'}, {134, 'p'}, {143, 0xe7}, {144, 0xe8}, {159, 0xf9}, {160, 0xfa}, {163, 0xfd}, {166, ' '},
    };
    for (const auto& k : cases) {
        // The cast matters because the map is char, which may be signed. Without it, bytes such as
        // 0xaa would not compare equal to the unsigned expectations.
        EXPECT_EQ(static_cast<unsigned char>(FONT_OVERLAY_MAP[k.cell]), k.c) << "cell " << k.cell;
    }
}

// The lookup returns the first cell holding a character, so later duplicates are never reached.
// For example, 'z' is cell 90, which is column 10, row 5, giving s from 0.625 to 0.6875 and t from
// 0.3125 to 0.375.
TEST(FontGlyph, CellAndTextureCoordinatesOfTheFirstMatch) {
    const Font f = overlay_font();
    const struct {
        unsigned char c;
        int column, row;
    } cases[] = {
        {' ', 0, 0},    // also cells 95 and 166: the first wins
        {'-', 13, 0},   // not the second hyphen of row 3
        {'A', 1, 2},    // not the plain A of rows 6 and 7
        {'z', 10, 5},
        {'0', 0, 1},    // not the zero of row 8
        {0xaa, 1, 6},
        {0xe7, 15, 8},
        {0xfd, 3, 10},
    };
    for (const auto& k : cases) {
        GlyphCell cell;
        // ASSERT stops the case when no cell is found, so the unfilled GlyphCell fields are never
        // compared.
        ASSERT_TRUE(font_glyph_cell(f, k.c, cell)) << int(k.c);
        EXPECT_EQ(cell.column, k.column) << int(k.c);
        EXPECT_EQ(cell.row, k.row) << int(k.c);
        EXPECT_FLOAT_EQ(cell.s0, k.column / 16.0f);
        EXPECT_FLOAT_EQ(cell.s1, (k.column + 1) / 16.0f);
        EXPECT_FLOAT_EQ(cell.t0, k.row / 16.0f);  // the picture's top row is t = 0
        EXPECT_FLOAT_EQ(cell.t1, (k.row + 1) / 16.0f);
    }
}

TEST(FontGlyph, CharactersOutsideTheMapHaveNoCell) {
    const Font f = overlay_font();
    GlyphCell cell;
    // '_' has no cell even though its ASCII neighbours '^' and '-' sit next to each other in row
    // 3. 0xe4 and 0xff lie inside the accented range but are absent from the map.
    for (unsigned char c : {'_', '\n', '\t', '\x01', '\x7f', '\xff', '\xe4'}) {
        EXPECT_FALSE(font_glyph_cell(f, c, cell)) << int(c);
    }
    Font empty;
    empty.map = FONT_OVERLAY_MAP;
    empty.columns = 0;
    // With zero columns there is no cell, even for a character the map holds.
    EXPECT_FALSE(font_glyph_cell(empty, 'A', cell));
}

// An unmapped character still takes a placement slot, so three characters give three placements.
// With the default spacing, each slot is one 16-pixel advance.
TEST(TextLayout, UnknownCharacterStillAdvancesThePen) {
    const Font f = overlay_font();
    GlyphPlacement g[TEXT_MAX];
    ASSERT_EQ(text_layout(f, "A_B", g), 3);
    EXPECT_FLOAT_EQ(g[0].x, 0);
    EXPECT_FLOAT_EQ(g[1].x, 16);  // the underscore: a gap of one advance
    EXPECT_FLOAT_EQ(g[2].x, 32);
    EXPECT_EQ(g[2].c, 'B');
}

// The pen's start x applies only to the first line. The newline sits at -size, and the next
// character lands one advance later, at advance - size. With spacing 0.5 the advance is 8, so the
// line starts at 8 - 16 = -8. The line height is the size: 50 + 16 = 66.
TEST(TextLayout, NewlineStartsTheNextLineAtAdvanceMinusSize) {
    const struct {
        float spacing;
        float line_start;
    } cases[] = {{1.0f, 0.0f}, {2.0f, 16.0f}, {0.5f, -8.0f}};
    for (const auto& k : cases) {
        Font f = overlay_font();
        f.x = 100;
        f.y = 50;
        f.spacing = k.spacing;
        GlyphPlacement g[TEXT_MAX];
        ASSERT_EQ(text_layout(f, "a\nb", g), 3);
        EXPECT_FLOAT_EQ(g[0].x, 100);
        EXPECT_FLOAT_EQ(g[0].y, 50);
        EXPECT_FLOAT_EQ(g[1].x, -16);  // the newline itself, drawn as nothing
        EXPECT_FLOAT_EQ(g[1].y, 66);
        EXPECT_FLOAT_EQ(g[2].x, k.line_start) << "spacing " << k.spacing;
        EXPECT_FLOAT_EQ(g[2].y, 66);
    }
}

// 400 characters are cut to TEXT_MAX placements, and the last one keeps the normal pen position,
// 16 per step. Empty text and null text both place nothing.
TEST(TextLayout, PlacesAtMostTheTextLimit) {
    const Font f = overlay_font();
    const std::string text(400, 'x');
    GlyphPlacement g[TEXT_MAX];
    EXPECT_EQ(text_layout(f, text.c_str(), g), TEXT_MAX);
    EXPECT_FLOAT_EQ(g[TEXT_MAX - 1].x, 16.0f * (TEXT_MAX - 1));
    EXPECT_EQ(text_layout(f, "", g), 0);
    EXPECT_EQ(text_layout(f, nullptr, g), 0);
}

// The shipped file must match the generator byte for byte, so editing the map or the glyph drawing
// requires regenerating the picture.
TEST(FontGen, ShippedPictureIsTheGeneratorsOutput) {
    std::ifstream in(std::string(VANTOR_SOURCE_DIR) + "/data/fonts/font.tga", std::ios::binary);
    ASSERT_TRUE(in) << "data/fonts/font.tga is missing";
    const std::vector<uint8_t> shipped{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::vector<uint8_t> made =
        fontgen_tga(fontgen_render(FONT_OVERLAY_MAP, FONT_OVERLAY_MAP_LENGTH), FONTGEN_SIZE, FONTGEN_SIZE);
    // The size is an 18-byte TGA header followed by 256 × 256 pixels of 4 bytes each. Header byte
    // 2 is the image type and byte 16 is the bits per pixel.
    ASSERT_EQ(shipped.size(), 18u + 256u * 256u * 4u);
    EXPECT_TRUE(shipped == made) << "run the `font` build target to regenerate it";
    EXPECT_EQ(shipped[2], 2);   // uncompressed true-colour
    EXPECT_EQ(shipped[16], 32);
}

// Every map character must render, and only the space may be blank. Each accented glyph must
// differ from its plain letter, and the grave and acute forms must differ from each other.
TEST(FontGen, EveryMappedCharacterHasAGlyphAndAccentsDiffer) {
    uint8_t cell[FONTGEN_CELL * FONTGEN_CELL], base[FONTGEN_CELL * FONTGEN_CELL];
    for (int k = 0; k < FONT_OVERLAY_MAP_LENGTH; k++) {
        const unsigned char c = static_cast<unsigned char>(FONT_OVERLAY_MAP[k]);
        ASSERT_TRUE(fontgen_cell(c, cell)) << "cell " << k;
        bool inked = false;
        for (uint8_t v : cell) inked |= v != 0;
        EXPECT_EQ(inked, c != ' ') << "cell " << k;
    }
    const struct {
        unsigned char accented;
        char plain;
    } pairs[] = {{0xc0, 'A'}, {0xc1, 'A'}, {0xe0, 'a'}, {0xe1, 'a'}, {0xe7, 'c'}, {0xf1, 'n'}, {0xd1, 'N'}};
    for (const auto& p : pairs) {
        fontgen_cell(p.accented, cell);
        fontgen_cell(static_cast<unsigned char>(p.plain), base);
        EXPECT_NE(std::memcmp(cell, base, sizeof cell), 0) << int(p.accented);
    }
    fontgen_cell(0xc0, cell);
    fontgen_cell(0xc1, base);
    EXPECT_NE(std::memcmp(cell, base, sizeof cell), 0);  // grave and acute differ
    // A character outside the generator's set returns false.
    EXPECT_FALSE(fontgen_cell('\x01', cell));
}
