// Bitmap font and text: one picture of 16 x 16 glyph cells, a character map
// that says which character sits in which cell, and text drawn as one
// textured quad per character in window pixels with additive blending.
//
// The pure parts (the map, the cell and texture-coordinate arithmetic, the pen
// rule) need no GL, so tools and tests include this header without the engine.
#pragma once

#include <cstdarg>
#include <string>

// The overlay's character map, in cell order: cell k is column k mod 16 and
// row k div 16 of the picture, row 0 at the top. Latin-1 bytes. Text is drawn
// from the first cell that holds a character, so the plain letters repeated
// in rows 6 to 10 are never used; characters missing from the map (the
// underscore, control characters) draw nothing but still advance the pen.
inline constexpr char FONT_OVERLAY_MAP[] =
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?"
    "@ABCDEFGHIJKLMNO"
    "PQRSTUVWXYZ[\\]^-"
    "`abcdefghijklmno"
    "pqrstuvwxyz{|}~ "
    "\x43\xaa\x3c\xba\x2b\x27\xba\x27\x3e\xbf\xc0\xc1\xc2\x41\x41\x41"
    "\x41\xc7\xc8\xc9\x45\x45\xcc\xcd\x49\x49\xd1\xd2\xd3\x4f\x4f\x4f"
    "\x30\xd9\xda\x55\x55\xdd\x70\x62\xe0\xe1\x61\x61\x61\x61\x61\xe7"
    "\xe8\xe9\x65\x65\xec\xed\x69\x69\xf1\xf2\xf3\x6f\x6f\x6f\x6f\xf9"
    "\xfa\x75\x75\xfd\x79\x79\x20";
constexpr int FONT_OVERLAY_MAP_LENGTH = 167;
static_assert(sizeof(FONT_OVERLAY_MAP) == FONT_OVERLAY_MAP_LENGTH + 1, "the overlay map has 167 cells");

constexpr int FONT_OVERLAY_CELLS = 16;  // columns and rows of the overlay font picture
constexpr const char* FONT_OVERLAY_PATH = "data/fonts/font.tga";
// Formatted text is cut to this many characters.
constexpr int TEXT_MAX = 255;

// A font and the pen that draws with it. Drawing functions read a copy's
// fields and never change them: callers move the pen or change the colour in
// their own copy.
struct Font {
    std::string file;          // picture path
    std::string map;           // characters in cell order
    int texture = -1;          // texture slot; -1 when the picture did not load
    int columns = 16, rows = 16;
    float x = 0, y = 0;        // pen, window pixels from the top left, y downwards
    float size = 16;           // glyph edge in pixels: picture width / columns
    float spacing = 1;         // advance factor
    float red = 1, green = 1, blue = 1, alpha = 1;
};

// One character's cell in the picture and the texture coordinates of its
// corners (t = 0 is the picture's top row).
struct GlyphCell {
    int column = 0, row = 0;
    float s0 = 0, t0 = 0, s1 = 0, t1 = 0;
};

// Where text_print puts one character of a text.
struct GlyphPlacement {
    float x = 0, y = 0;  // window pixels, top left of the glyph
    unsigned char c = 0;
};

// Pure: the cell of the first map position holding `c`. False when `c` is not
// in the map (or the font has no cells): such a character draws nothing.
bool font_glyph_cell(const Font& font, unsigned char c, GlyphCell& cell);
// Pure: the pen position of every character of `text` (at most TEXT_MAX are
// placed). A newline moves the pen to x = -size on the next line and is then
// placed and advanced like any character, so the next line starts at
// advance - size (0 with spacing 1) whatever the starting x. Returns the
// number of placements written to `out`, which holds TEXT_MAX entries.
int text_layout(const Font& font, const char* text, GlyphPlacement* out);

// Loads the picture (tex_load shared, linear and clamped, uploaded) and resets
// the record: pen at 0, 0, spacing 1, white, size = picture width / columns.
// A picture that fails to load is reported by the texture manager; the font
// then keeps texture -1 and draws nothing.
void font_init(Font& font, const char* map, int columns, int rows, const char* path);
// Formats the text (cut to TEXT_MAX characters) and draws it at the font's
// pen with additive blending, in window pixels from the top left. Nothing
// when `format` is null or the font has no texture. Leaves the modelview
// matrix current, blending off and the depth test as it found it.
void text_print(const Font& font, const char* format, ...) __attribute__((format(printf, 2, 3)));
void text_vprint(const Font& font, const char* format, va_list args);
// Draws one character's cell as a size x size quad at x, y in the current
// matrices; nothing for a character that is not in the map.
void text_glyph(const Font& font, float x, float y, float size, unsigned char c);
