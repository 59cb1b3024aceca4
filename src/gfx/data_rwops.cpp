// An SDL read stream over a zziplib data file, so that the picture loader reads
// from the data folder or a zip archive standing in for it alike.
#include "gfx/gfx_internal.h"  // first: GLEW before any GL header

#include <SDL2/SDL.h>
#include <zzip/zzip.h>

#include "core/files.h"

namespace {

// The zziplib handle stored in data1 by data_file_rwops.
ZZIP_FILE* stream_file(SDL_RWops* rw) {
    return static_cast<ZZIP_FILE*>(rw->hidden.unknown.data1);
}

// Seeks to the end for the size, then back to the previous position. Returns -1 when the end
// cannot be reached.
Sint64 stream_size(SDL_RWops* rw) {
    ZZIP_FILE* f = stream_file(rw);
    const zzip_off_t here = zzip_tell(f);
    const zzip_off_t end = zzip_seek(f, 0, SEEK_END);
    zzip_seek(f, here, SEEK_SET);
    return end < 0 ? -1 : static_cast<Sint64>(end);
}

// Any whence other than current or end is treated as from the start. A failed seek returns
// SDL_SetError's -1.
Sint64 stream_seek(SDL_RWops* rw, Sint64 offset, int whence) {
    int w = SEEK_SET;
    if (whence == RW_SEEK_CUR) w = SEEK_CUR;
    else if (whence == RW_SEEK_END) w = SEEK_END;
    const zzip_off_t pos = zzip_seek(stream_file(rw), static_cast<zzip_off_t>(offset), w);
    if (pos < 0) return SDL_SetError("data file: seek failed");
    return static_cast<Sint64>(pos);
}

size_t stream_read(SDL_RWops* rw, void* ptr, size_t size, size_t count) {
    if (size == 0 || count == 0) return 0;
    const zzip_ssize_t n = zzip_read(stream_file(rw), ptr, static_cast<zzip_size_t>(size * count));
    if (n <= 0) return 0;
    // Counts whole objects only: with size 4, count 3 and 10 bytes read, it reports 2.
    return static_cast<size_t>(n) / size;
}

size_t stream_write(SDL_RWops*, const void*, size_t, size_t) {
    SDL_SetError("data file: read-only stream");
    return 0;
}

// Closes the zip handle and frees the RWops itself; rw must not be used after this.
int stream_close(SDL_RWops* rw) {
    if (rw) {
        zzip_close(stream_file(rw));
        SDL_FreeRW(rw);
    }
    return 0;
}

}  // namespace

SDL_RWops* data_file_rwops(const char* path) {
    ZZIP_FILE* f = data_file_open(path);
    if (!f) return nullptr;
    SDL_RWops* rw = SDL_AllocRW();
    // The opened data file is closed again so a failed allocation leaks nothing. Otherwise the
    // caller owns rw and its close hook releases both.
    if (!rw) {
        zzip_close(f);
        return nullptr;
    }
    rw->size = stream_size;
    rw->seek = stream_seek;
    rw->read = stream_read;
    rw->write = stream_write;
    rw->close = stream_close;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = f;
    return rw;
}
