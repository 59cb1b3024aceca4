// The page's files, built into the studio (generated from src/studio/web).
#pragma once

#include <cstddef>

struct WebFile {
    const char* path;  // relative to the web folder, '/'-separated ("index.html")
    const unsigned char* data;
    size_t size;
};
extern const WebFile studio_web_files[];
extern const int studio_web_file_count;
