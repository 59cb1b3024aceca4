// The file layer: plain files and data files, which may be plain files below
// the data folder or members of an archive standing in for one of its
// folders (zziplib). No SDL, no GL.
#pragma once

#include <zzip/zzip.h>

#include <cstddef>
#include <string>
#include <vector>

// Whole plain file, zero-terminated; null on failure (logged). `size` receives
// the byte count when given.
char* loadFile(const char* path, long* size = nullptr);
long file_size(const char* path);
// Whole data file through zziplib (plain folder or archive), in one read when
// its size is known. Returns false when it cannot be opened or read, or when
// it holds more than `limit` bytes (then `too_large` is set when given and the
// contents are not read); nothing is logged.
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
