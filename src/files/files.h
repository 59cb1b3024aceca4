// The file layer: plain files and data files, which may be plain files below
// the data folder or members of an archive standing in for one of its
// folders (zziplib). No SDL, no GL.
#pragma once

#include <zzip/zzip.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Whole plain file of at most SCRIPT_FILE_MAX bytes, zero-terminated; null on
// failure (logged). `size` receives the byte count when given.
char* loadFile(const char* path, long* size = nullptr);
long file_size(const char* path);

// Size ceilings of the data files, far above what a production uses: a larger
// file is refused, from its size, before it is read (bytes).
constexpr size_t PICTURE_FILE_MAX = size_t{256} << 20;
constexpr size_t SCENE_FILE_MAX = size_t{512} << 20;
constexpr size_t SPLINE_FILE_MAX = size_t{16} << 20;
constexpr size_t LAYERS_FILE_MAX = size_t{16} << 20;
constexpr size_t MUSIC_FILE_MAX = size_t{1} << 30;
constexpr size_t SCRIPT_FILE_MAX = size_t{16} << 20;

// What became of a data file read.
enum DataFileStatus {
    DATA_FILE_OK,
    DATA_FILE_MISSING,      // cannot be opened
    DATA_FILE_NOT_REGULAR,  // a device, FIFO, socket or folder: never opened
    DATA_FILE_TOO_LARGE,    // more than the limit: not read
    DATA_FILE_FAILED,       // a read failed
};
// Whole data file through zziplib (plain folder or archive), in one read when
// its size is known. Only regular files and archive members are read: what
// else bears the name (/dev/zero, a FIFO) could never end or block the
// opening. A file of more than `limit` bytes is refused. Nothing is logged.
DataFileStatus data_file_load(const char* path, std::string& out, size_t limit);
// A data file's bytes for a reader that parses them once (a scene): large
// files are read into memory mapped for them in huge pages, which spares the
// tens of thousands of first-touch page faults (and the clearing) that a
// string of tens of megabytes costs; small ones into a string.
class DataFileBytes {
public:
    DataFileBytes() = default;
    DataFileBytes(const DataFileBytes&) = delete;
    DataFileBytes& operator=(const DataFileBytes&) = delete;
    ~DataFileBytes();
    const uint8_t* data() const {
        return reinterpret_cast<const uint8_t*>(mapped_ ? mapped_ : text_.data());
    }
    size_t size() const { return mapped_ ? size_ : text_.size(); }
    // Back to empty, the memory returned.
    void release();

private:
    friend DataFileStatus data_file_load(const char* path, DataFileBytes& out, size_t limit);
    char* mapped_ = nullptr;
    size_t mapped_size_ = 0;
    size_t size_ = 0;  // bytes read into the mapping
    std::string text_;
};
// data_file_load into DataFileBytes: the same statuses, files and limit.
DataFileStatus data_file_load(const char* path, DataFileBytes& out, size_t limit);
// The reason for a status other than DATA_FILE_OK, to follow the file's name
// in a message ("not a regular file"); `limit` as given to data_file_load.
std::string data_file_status_text(DataFileStatus status, size_t limit);
// data_file_load as a yes or no: `too_large` is set when given and the file
// holds more than `limit` bytes.
bool data_file_read(const char* path, std::string& out, size_t limit = static_cast<size_t>(-1),
                    bool* too_large = nullptr);
bool data_file_exists(const char* path);

// Opens a data file (plain, or inside an archive standing in for a folder);
// when the name is not found as written, its folders, archive and file are
// looked up ignoring case. Null when it cannot be opened. Close with zzip_close.
ZZIP_FILE* data_file_open(const char* path);
// Opens a folder listing (plain folder or archive); null when it cannot.
ZZIP_DIR* data_dir_open(const char* path);
// Entry names of a folder listing, sorted by name (byte order) so that a
// production behaves the same on every machine. `opened` tells whether the
// path could be listed at all.
std::vector<std::string> data_dir_list(const char* path, bool* opened);

// Reads one line of a data file, a character at a time, keeping every
// character: stops after '\n' or '\r' (kept in the buffer) or when size - 1
// characters are stored, and zero-terminates. Returns `buffer`, or null at the
// end of the file when nothing was read. A longer line comes back in pieces.
char* file_read_line(char* buffer, int size, ZZIP_FILE* file);

// Reads one script file (plain, or through the data-file layer) and parses it.
void script_load_file(const char* path);
// Every file whose name contains ".dsq" below `path`, in name order, depth
// first; each is parsed as it is found.
void script_discover(const char* path);
// The same walk, handing each script path to `visit` instead of parsing it.
void script_discover_each(const char* path, void (*visit)(const char* path, void* user), void* user);
