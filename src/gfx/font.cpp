// Bitmap font and text: cell lookup, the pen rule, and the thin GL drawing.
#include <GL/glew.h>

#include "gfx/font.h"

#include <cstdio>

#include "core/config.h"
#include "core/log.h"
#include "gfx/gfx.h"

// The cell is taken from the first map index holding c. Column is index mod columns, row is (index
// / rows) mod rows. In the overlay map 'A' is index 33, giving column 1 and row 2, so s spans
// 0.0625..0.125 and t spans 0.125..0.1875.
bool font_glyph_cell(const Font& font, unsigned char c, GlyphCell& cell) {
    if (font.columns <= 0 || font.rows <= 0) return false;
    const size_t k = font.map.find(static_cast<char>(c));
    if (k == std::string::npos) return false;
    const int index = static_cast<int>(k);
    cell.column = index % font.columns;
    cell.row = (index / font.rows) % font.rows;
    const float columns = static_cast<float>(font.columns), rows = static_cast<float>(font.rows);
    cell.s0 = cell.column / columns;
    cell.s1 = (cell.column + 1) / columns;
    cell.t0 = cell.row / rows;
    cell.t1 = (cell.row + 1) / rows;
    return true;
}

int text_layout(const Font& font, const char* text, GlyphPlacement* out) {
    if (!text) return 0;
    // Each character moves the pen by size times spacing. With size 16 and spacing 1.5 the advance
    // is 24, and a newline leaves the next line at -16 + 24 = 8.
    const float advance = font.size * font.spacing;
    float x = font.x, y = font.y;
    int n = 0;
    // Stops at the terminator or at TEXT_MAX characters, so out needs TEXT_MAX entries.
    for (; n < TEXT_MAX && text[n]; n++) {
        const unsigned char c = static_cast<unsigned char>(text[n]);
        if (c == '\n') {
            x = -font.size;
            y += font.size;
        }
        out[n] = GlyphPlacement{x, y, c};
        x += advance;
    }
    return n;
}

void font_init(Font& font, const char* map, int columns, int rows, const char* path) {
    // The whole record is reset: pen, colour and spacing go back to defaults. Null map or path
    // become empty strings.
    font = Font{};
    font.file = path ? path : "";
    font.map = map ? map : "";
    font.columns = columns;
    font.rows = rows;
    font.texture = tex_load(font.file.c_str(), 1);
    if (font.texture < 0) return;
    tex_set_flags(font.texture, TEX_LINEAR | TEX_CLAMP);
    tex_upload(font.texture, 1);
    const Texture* t = tex_get(font.texture);
    // For example, a 256-pixel-wide picture with 16 columns gives 16. Size keeps its default of 16
    // when the texture has no record or columns is not positive.
    if (t && columns > 0) font.size = static_cast<float>(t->width) / static_cast<float>(columns);
}

void text_glyph(const Font& font, float x, float y, float size, unsigned char c) {
    GlyphCell cell;
    if (!font_glyph_cell(font, c, cell)) return;
    glPushMatrix();
    glTranslatef(x, y, 0);
    glBegin(GL_QUADS);
    // t0 is placed at y 0, so the picture's top row lands at the top in the y-downward window
    // projection.
    glTexCoord2f(cell.s0, cell.t0);
    glVertex2f(0, 0);
    glTexCoord2f(cell.s0, cell.t1);
    glVertex2f(0, size);
    glTexCoord2f(cell.s1, cell.t1);
    glVertex2f(size, size);
    glTexCoord2f(cell.s1, cell.t0);
    glVertex2f(size, 0);
    glEnd();
    glPopMatrix();
}

void text_vprint(const Font& font, const char* format, va_list args) {
    if (!format) return;
    char text[TEXT_MAX + 1];
    // Cuts the output to TEXT_MAX characters plus the terminator. The text is formatted even when
    // there is no texture.
    std::vsnprintf(text, sizeof text, format, args);
    if (font.texture < 0) return;
    GlyphPlacement glyphs[TEXT_MAX];
    const int count = text_layout(font, text, glyphs);

    glEnable(GL_BLEND);
    // Additive blend: each glyph adds its colour scaled by alpha, and black texels add nothing.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    // Text is drawn over a finished frame whose depth buffer still holds the
    // scene: without this, anything nearer than the middle of the depth range
    // would hide it.
    const GLboolean depth_test = glIsEnabled(GL_DEPTH_TEST);
    glDisable(GL_DEPTH_TEST);
    tex_bind(font.texture);
    ortho_push_window_pixels();
    glColor4f(font.red, font.green, font.blue, font.alpha);
    for (int i = 0; i < count; i++) text_glyph(font, glyphs[i].x, glyphs[i].y, font.size, glyphs[i].c);
    // Blending is switched off whatever it was before; ortho_pop restores the matrices pushed
    // above.
    glDisable(GL_BLEND);
    ortho_pop();
    if (depth_test) glEnable(GL_DEPTH_TEST);
}

void text_print(const Font& font, const char* format, ...) {
    va_list args;
    va_start(args, format);
    text_vprint(font, format, args);
    va_end(args);
}
