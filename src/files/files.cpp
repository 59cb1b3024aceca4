// Plain files: the whole-file reader and the size probe.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "files/files.h"
#include "core/log.h"

// ===========================================================================
// Plain files
// ===========================================================================

namespace {

// Opens a plain file and measures it; logs and gives null when it cannot be
// opened, is no regular file (a folder opens, and seeking to its end tells a
// size near LONG_MAX on some file systems; a FIFO would block the opening and
// a device never end) or is larger than a script may be.
FILE* open_measured(const char* path, long& size) {
    size = -1;
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
        log_error("loadFile: File error: '%s'", path);
        return nullptr;
    }
    if (static_cast<unsigned long long>(st.st_size) > SCRIPT_FILE_MAX) {
        log_error("loadFile: '%s' is %s", path, data_file_status_text(DATA_FILE_TOO_LARGE, SCRIPT_FILE_MAX).c_str());
        return nullptr;
    }
    FILE* f = fopen(path, "rb");
    if (f && fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode)) size = static_cast<long>(st.st_size);
    if (!f || size < 0) {
        if (f) fclose(f);
        log_error("loadFile: File error: '%s'", path);
        return nullptr;
    }
    return f;
}

}  // namespace

char* loadFile(const char* path, long* size_out) {
    long size;
    FILE* f = open_measured(path, size);
    if (!f) return nullptr;
    fseek(f, 0, SEEK_SET);
    char* buffer = static_cast<char*>(calloc(static_cast<size_t>(size) + 1, 1));
    if (!buffer) {
        fclose(f);
        log_error("loadFile: Memory error");
        return nullptr;
    }
    size_t got = fread(buffer, 1, static_cast<size_t>(size), f);
    fclose(f);
    if (got != static_cast<size_t>(size)) log_error("loadFile: Reading error");
    if (size_out) *size_out = static_cast<long>(got);
    return buffer;
}

long file_size(const char* path) {
    long size;
    FILE* f = open_measured(path, size);
    if (f) fclose(f);
    return size;
}
