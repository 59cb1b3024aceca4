// Data files through zziplib: every path below the data folder may be a plain
// file or a member of an archive standing in for one of its folders. The
// endings tried for such an archive are none, ".dat", ".DAT", ".zip", ".ZIP".
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <zzip/zzip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "files/files.h"

namespace {
zzip_strings_t archive_endings[] = {"", ".dat", ".DAT", ".zip", ".ZIP", nullptr};

// The entry of plain folder `dir` named `name` ignoring case (the exact name
// first); empty when there is none.
std::string folder_entry_nocase(const std::string& dir, const std::string& name) {
    struct stat st;
    std::string exact = dir.empty() ? name : dir + "/" + name;
    if (stat(exact.c_str(), &st) == 0) return name;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return {};
    std::string found;
    while (dirent* e = readdir(d))
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    closedir(d);
    return found;
}

// The member of archive `archive` named `name` ignoring case; empty when none.
std::string archive_member_nocase(const std::string& archive, const std::string& name) {
    ZZIP_DIR* d = zzip_dir_open(archive.c_str(), nullptr);
    if (!d) return {};
    std::string found;
    ZZIP_DIRENT e;
    while (zzip_dir_read(d, &e))
        if (strcasecmp(e.d_name, name.c_str()) == 0) {
            found = e.d_name;
            break;
        }
    zzip_dir_close(d);
    return found;
}

// Scenes written on other systems name their files in any case ("GL-14_C2.TGA"
// for gl-14_c2.tga). Finds the path's real spelling, component by component,
// through plain folders and into an archive standing in for one of them.
std::string data_path_nocase(const char* path) {
    std::vector<std::string> parts;
    std::string p(path);
    size_t start = 0;
    while (start <= p.size()) {
        size_t slash = p.find('/', start);
        if (slash == std::string::npos) slash = p.size();
        parts.push_back(p.substr(start, slash - start));
        start = slash + 1;
    }
    std::string cur;
    for (size_t i = 0; i < parts.size(); i++) {
        const std::string& part = parts[i];
        if (i == 0 && part.empty()) {  // absolute path
            cur = "/";
            continue;
        }
        auto join = [&cur](const std::string& name) { return cur.empty() || cur == "/" ? cur + name : cur + "/" + name; };
        if (part.empty() || part == "." || part == "..") {
            cur = join(part.empty() ? "." : part);
            continue;
        }
        std::string match = folder_entry_nocase(cur == "/" ? "/" : cur, part);
        if (!match.empty()) {
            cur = join(match);
            continue;
        }
        if (i + 1 == parts.size()) return {};
        std::string rest;
        for (size_t k = i + 1; k < parts.size(); k++) rest += (rest.empty() ? "" : "/") + parts[k];
        for (int e = 1; archive_endings[e]; e++) {
            std::string archive = folder_entry_nocase(cur == "/" ? "/" : cur, part + archive_endings[e]);
            if (archive.empty()) continue;
            std::string member = archive_member_nocase(join(archive), rest);
            if (member.empty()) continue;
            // The archive's own spelling without its ending, then the member's.
            return join(archive.substr(0, archive.size() - strlen(archive_endings[e]))) + "/" + member;
        }
        return {};
    }
    return cur;
}
}  // namespace

namespace {
// A name of the file system that is no regular file (following links): never
// opened, since a FIFO blocks the opening and a device may never end.
bool file_is_special(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && !S_ISREG(st.st_mode);
}
}  // namespace

ZZIP_FILE* data_file_open(const char* path) {
    if (file_is_special(path)) return nullptr;
    ZZIP_FILE* f = zzip_open_ext_io(path, O_RDONLY, 0, archive_endings, nullptr);
    if (f) return f;
    std::string real = data_path_nocase(path);
    if (real.empty() || real == path || file_is_special(real.c_str())) return nullptr;
    return zzip_open_ext_io(real.c_str(), O_RDONLY, 0, archive_endings, nullptr);
}

ZZIP_DIR* data_dir_open(const char* path) {
    return zzip_opendir_ext_io(path, 0, archive_endings, nullptr);
}

namespace {

// Opens a data file for data_file_load: its status, and in `f` the open file
// with its size when known (0 when not).
DataFileStatus data_file_start(const char* path, ZZIP_FILE*& f, size_t& size, size_t limit) {
    size = 0;
    if (file_is_special(path)) return DATA_FILE_NOT_REGULAR;
    f = data_file_open(path);
    if (!f) {
        const std::string real = data_path_nocase(path);
        return !real.empty() && file_is_special(real.c_str()) ? DATA_FILE_NOT_REGULAR : DATA_FILE_MISSING;
    }
    ZZIP_STAT st;
    if (zzip_fstat(f, &st) == 0 && st.st_size > 0) {
        if (static_cast<size_t>(st.st_size) > limit) {
            zzip_close(f);
            return DATA_FILE_TOO_LARGE;
        }
        size = static_cast<size_t>(st.st_size);
    }
    return DATA_FILE_OK;
}

// The rest of data_file_load once the file is open: the whole file in one
// read when its size is known (plain file or archive member alike); a size
// that turns out wrong only costs more reads. Closes the file.
DataFileStatus data_file_finish(ZZIP_FILE* f, size_t size, std::string& out, size_t limit) {
    const size_t want = size ? size + 1 : 65536;
    out.resize(want);
    zzip_ssize_t n = zzip_read(f, &out[0], static_cast<zzip_size_t>(want));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    // The rest (a size that was wrong) through a small buffer, so that the
    // usual last read, which finds the end, does not grow the whole string;
    // no further than just past the limit.
    char more[65536];
    while (n > 0 && out.size() <= limit) {
        n = zzip_read(f, more, sizeof more);
        if (n > 0) out.append(more, static_cast<size_t>(n));
    }
    zzip_close(f);
    if (out.size() > limit) {
        out.clear();
        return DATA_FILE_TOO_LARGE;
    }
    return n == 0 ? DATA_FILE_OK : DATA_FILE_FAILED;
}

// Files from this size up are read into memory mapped for them in huge pages.
constexpr size_t DATA_BYTES_MAPPED_MIN = size_t{2} << 20;

}  // namespace

DataFileStatus data_file_load(const char* path, std::string& out, size_t limit) {
    out.clear();
    ZZIP_FILE* f = nullptr;
    size_t size = 0;
    const DataFileStatus status = data_file_start(path, f, size, limit);
    return status == DATA_FILE_OK ? data_file_finish(f, size, out, limit) : status;
}

DataFileBytes::~DataFileBytes() { release(); }

void DataFileBytes::release() {
    if (mapped_) munmap(mapped_, mapped_size_);
    mapped_ = nullptr;
    mapped_size_ = 0;
    size_ = 0;
    text_.clear();
    text_.shrink_to_fit();
}

DataFileStatus data_file_load(const char* path, DataFileBytes& out, size_t limit) {
    out.release();
    ZZIP_FILE* f = nullptr;
    size_t size = 0;
    DataFileStatus status = data_file_start(path, f, size, limit);
    if (status != DATA_FILE_OK) return status;
    if (size < DATA_BYTES_MAPPED_MIN) return data_file_finish(f, size, out.text_, limit);
    // One byte more than the size, to see the end in the same reads; a file
    // that holds more than its size said is read again the usual way.
    const size_t room = size + 1;
    void* m = mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return data_file_finish(f, size, out.text_, limit);
    madvise(m, room, MADV_HUGEPAGE);
    out.mapped_ = static_cast<char*>(m);
    out.mapped_size_ = room;
    size_t got = 0;
    zzip_ssize_t n = 1;
    while (got < room && (n = zzip_read(f, out.mapped_ + got, static_cast<zzip_size_t>(room - got))) > 0)
        got += static_cast<size_t>(n);
    zzip_close(f);
    if (n < 0) status = DATA_FILE_FAILED;
    if (got == room) {
        out.release();
        return data_file_load(path, out.text_, limit);
    }
    out.size_ = got;
    return status;
}

std::string data_file_status_text(DataFileStatus status, size_t limit) {
    switch (status) {
        case DATA_FILE_OK: return "read";
        case DATA_FILE_MISSING: return "not found";
        case DATA_FILE_NOT_REGULAR: return "not a regular file";
        case DATA_FILE_TOO_LARGE: {
            char text[80];
            if (limit >= (size_t{1} << 20) && limit % (size_t{1} << 20) == 0) {
                snprintf(text, sizeof text, "larger than the %zu MiB allowed", limit >> 20);
            } else {
                snprintf(text, sizeof text, "larger than the %zu bytes allowed", limit);
            }
            return text;
        }
        case DATA_FILE_FAILED: break;
    }
    return "cannot be read";
}

bool data_file_read(const char* path, std::string& out, size_t limit, bool* too_large) {
    const DataFileStatus status = data_file_load(path, out, limit);
    if (too_large) *too_large = status == DATA_FILE_TOO_LARGE;
    return status == DATA_FILE_OK;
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

