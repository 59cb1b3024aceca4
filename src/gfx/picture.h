// Picture decoding from a file's bytes in memory: TGA (by extension), BMP,
// JPEG and PNG (by content) through SDL_image, after the header's size was
// checked against the file. SDL only, no GL: the texture manager and the
// picture fuzz target share it.
#pragma once

#include <cstddef>
#include <cstdint>

struct SDL_Surface;

enum PictureStatus {
    PICTURE_DECODED = 0,
    PICTURE_FAILED = 1,    // SDL_GetError tells why
    PICTURE_PALETTED = 2,  // colour indexes: never loaded
};

// Decodes `size` bytes; `ext` (the file name's extension, may be null) is the
// type hint. Returns the surface (release with SDL_FreeSurface) or null, with
// the reason in `status` when given.
SDL_Surface* picture_decode(const uint8_t* data, size_t size, const char* ext, PictureStatus* status = nullptr);
