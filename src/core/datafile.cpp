// Data files through zziplib: every path below the data folder may be a plain
// file or a member of an archive standing in for one of its folders. The
// endings tried for such an archive are none, ".dat", ".DAT", ".zip", ".ZIP".
#include <fcntl.h>
#include <zzip/zzip.h>

#include <algorithm>
#include <cstring>

#include "core/files.h"

namespace {
zzip_strings_t archive_endings[] = {"", ".dat", ".DAT", ".zip", ".ZIP", nullptr};
}

ZZIP_FILE* data_file_open(const char* path) {
    return zzip_open_ext_io(path, O_RDONLY, 0, archive_endings, nullptr);
}

ZZIP_DIR* data_dir_open(const char* path) {
    return zzip_opendir_ext_io(path, 0, archive_endings, nullptr);
}

bool data_file_read(const char* path, std::string& out) {
    out.clear();
    ZZIP_FILE* f = data_file_open(path);
    if (!f) return false;
    char buf[65536];
    zzip_ssize_t n;
    while ((n = zzip_read(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    zzip_close(f);
    return n == 0;
}

bool data_file_exists(const char* path) {
    ZZIP_FILE* f = data_file_open(path);
    if (!f) return false;
    zzip_close(f);
    return true;
}

std::vector<std::string> data_dir_list(const char* path, bool* opened) {
    std::vector<std::string> names;
    ZZIP_DIR* dir = data_dir_open(path);
    if (opened) *opened = dir != nullptr;
    if (!dir) return names;
    while (ZZIP_DIRENT* e = zzip_readdir(dir)) names.emplace_back(e->d_name);
    zzip_closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// ---------------------------------------------------------------------------
// Line reader
// ---------------------------------------------------------------------------

char* file_read_line(char* buffer, int size, ZZIP_FILE* file) {
    // With room for no character the caller could never advance through the file.
    if (!buffer || !file || size < 2) return nullptr;
    int stored = 0;
    while (stored < size - 1) {
        char c;
        if (zzip_read(file, &c, 1) != 1) break;
        buffer[stored++] = c;
        if (c == '\n' || c == '\r') break;
    }
    buffer[stored] = '\0';
    return stored > 0 ? buffer : nullptr;
}

