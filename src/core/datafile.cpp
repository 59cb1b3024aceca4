// Data files through zziplib: every path below the data folder may be a plain
// file or a member of an archive standing in for one of its folders. The
// endings tried for such an archive are none, ".dat", ".DAT", ".zip", ".ZIP".
#include <fcntl.h>
#include <zzip/zzip.h>

#include <algorithm>
#include <cstring>

#include "core/core.h"
#include "core/datafile.h"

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
    // The whole file in one read when its size is known (plain file or archive
    // member alike); a size that turns out wrong only costs more reads.
    ZZIP_STAT st;
    size_t want = 65536;
    if (zzip_fstat(f, &st) == 0 && st.st_size > 0) want = static_cast<size_t>(st.st_size) + 1;
    zzip_ssize_t n;
    do {
        const size_t have = out.size();
        out.resize(have + want);
        n = zzip_read(f, &out[have], static_cast<zzip_size_t>(want));
        out.resize(have + (n > 0 ? static_cast<size_t>(n) : 0));
        want = 65536;
    } while (n > 0);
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
