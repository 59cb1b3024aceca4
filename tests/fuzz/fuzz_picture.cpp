// Picture decoding from memory, without GL: the first byte picks the name's
// extension (the TGA loader is chosen by it), the rest is the file. A decoded
// surface must be within the size rule for the bytes it came from.
#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdlib>

#include "gfx/picture.h"
#include "gfx/picture_size.h"

volatile uint32_t touched;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const char* const extensions[] = {"tga", "bmp", "jpg", "png", nullptr};
    const char* ext = extensions[data[0] % 5];
    PictureStatus status;
    SDL_Surface* s = picture_decode(data + 1, size - 1, ext, &status);
    if (!s) return 0;
    const int64_t pixels = static_cast<int64_t>(s->w) * s->h;
    if (status != PICTURE_DECODED || pixels <= 0 || pixels > PICTURE_PIXELS_MAX || s->w > PICTURE_EDGE_MAX ||
        s->h > PICTURE_EDGE_MAX || !s->pixels)
        std::abort();
    // Touch every row so that a surface smaller than it claims shows up.
    uint32_t sum = 0;
    const uint8_t* row = static_cast<const uint8_t*>(s->pixels);
    for (int y = 0; y < s->h; ++y, row += s->pitch) sum += row[0] + row[s->pitch - 1];
    touched = sum;
    SDL_FreeSurface(s);
    return 0;
}
