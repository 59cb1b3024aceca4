// Raw zziplib access for the readers that stream a data file themselves.
#pragma once

#include <zzip/zzip.h>

#include <string>
#include <vector>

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
