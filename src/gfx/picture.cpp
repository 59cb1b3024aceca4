// Picture decoding from memory with the size rule applied before the decoder
// allocates anything, and again on the size it actually decoded.
#include "gfx/picture.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <strings.h>

#include <string>

#include "gfx/picture_size.h"

namespace {

// Decodes with the loader for `kind` from the stream's current position; a kind outside the four
// gives null.
SDL_Surface* decode_kind(SDL_RWops* rw, PictureKind kind) {
    switch (kind) {
        case PICTURE_TGA: return IMG_LoadTGA_RW(rw);
        case PICTURE_BMP: return IMG_LoadBMP_RW(rw);
        case PICTURE_JPG: return IMG_LoadJPG_RW(rw);
        case PICTURE_PNG: return IMG_LoadPNG_RW(rw);
    }
    return nullptr;
}

}  // namespace

SDL_Surface* picture_decode(const uint8_t* data, size_t size, const char* ext, PictureStatus* status) {
    PictureStatus dummy;
    // A null `status` is pointed at a local, so every path below can set it unconditionally.
    if (!status) status = &dummy;
    *status = PICTURE_FAILED;
    // The INT32_MAX bound exists because SDL_RWFromConstMem takes an int length.
    if (!data || size == 0 || size > INT32_MAX) {
        SDL_SetError(size ? "Picture file too large" : "Empty picture file");
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (!rw) return nullptr;

    PictureKind kind;
    // TGA is chosen by extension before any content probe runs.
    if (ext && strcasecmp(ext, "tga") == 0) kind = PICTURE_TGA;
    else if (IMG_isBMP(rw)) kind = PICTURE_BMP;
    else if (IMG_isJPG(rw)) kind = PICTURE_JPG;
    else if (IMG_isPNG(rw)) kind = PICTURE_PNG;
    else {
        SDL_RWclose(rw);
        SDL_SetError("Unsupported image format");
        return nullptr;
    }

    PictureSize announced;
    if (!picture_header_size(data, size, kind, announced)) {
        SDL_RWclose(rw);
        SDL_SetError("Damaged picture header");
        return nullptr;
    }
    // Paletted files get their own status rather than an error text, so the caller can report them
    // separately.
    if (announced.paletted) {
        SDL_RWclose(rw);
        *status = PICTURE_PALETTED;
        return nullptr;
    }
    // The size rule is applied here, before any decoder runs, so a refused header never leads to a
    // surface allocation.
    std::string refusal = picture_size_refusal(announced, size);
    if (!refusal.empty()) {
        SDL_RWclose(rw);
        SDL_SetError("%s", refusal.c_str());
        return nullptr;
    }

    // Rewinds to byte 0, so the decoder starts at the beginning whatever position the format
    // probes left.
    SDL_RWseek(rw, 0, RW_SEEK_SET);
    SDL_Surface* surface = decode_kind(rw, kind);
    SDL_RWclose(rw);
    if (!surface) return nullptr;

    // The decoder's own reading of the header is what it allocated: should it
    // ever disagree with ours, its size must pass the same rule.
    PictureSize decoded = announced;
    decoded.width = surface->w;
    decoded.height = surface->h;
    refusal = picture_size_refusal(decoded, size);
    if (!refusal.empty()) {
        SDL_FreeSurface(surface);
        SDL_SetError("%s", refusal.c_str());
        return nullptr;
    }
    // A decoder may still return colour indexes that the header check did not flag; these are
    // refused in the same way.
    if (surface->format->palette) {
        SDL_FreeSurface(surface);
        *status = PICTURE_PALETTED;
        return nullptr;
    }
    *status = PICTURE_DECODED;
    return surface;
}
