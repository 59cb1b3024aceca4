// Script files: reading one, and the discovery of every script below the
// data folder.
#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include "files/files.h"
#include "core/log.h"
#include "core/script.h"
#include "core/section.h"

void script_load_file(const char* path) {
    // Scripts are plain files; a script inside an archive standing in for a
    // folder is read through the data-file layer instead.
    struct stat st;
    if (stat(path, &st) != 0) {
        std::string text;
        if (data_file_read(path, text, SCRIPT_FILE_MAX)) {
            script_parse(text.c_str(), text.size(), path);
            return;
        }
    }
    long size = 0;
    char* text = loadFile(path, &size);
    if (!text) return;
    script_parse(text, static_cast<size_t>(size), path);
    free(text);
}

namespace {

constexpr int DISCOVER_DEPTH_MAX = 64;  // guards against paths that never end

// Folders already walked, by device and inode: a link to a folder above or
// beside it (`ln -s . self`) would otherwise read its scripts again and again.
using FolderSet = std::set<std::pair<dev_t, ino_t>>;

void discover(const char* path, int depth, FolderSet& walked, void (*visit)(const char* path, void* user),
              void* user) {
    if (depth > DISCOVER_DEPTH_MAX) return;
    struct stat st;
    if (stat(path, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            if (!walked.insert({st.st_dev, st.st_ino}).second) return;
        } else if (!S_ISREG(st.st_mode)) {
            // Opening a FIFO to look for an archive would wait for a writer.
            return;
        }
    }
    bool opened = false;
    std::vector<std::string> names = data_dir_list(path, &opened);
    if (!opened) return;
    for (const std::string& name : names) {
        if (strcasecmp(name.c_str(), ".") == 0 || strcasecmp(name.c_str(), "..") == 0 ||
            strcasecmp(name.c_str(), "Vantor.app") == 0)
            continue;
        std::string child = std::string(path) + "/" + name;
        if (child.size() > SECTION_TEXT_MAX) {
            log_warning("Path too long, not searched: '%s'", child.c_str());
            continue;
        }
        discover(child.c_str(), depth + 1, walked, visit, user);
        if (name.find(".dsq") != std::string::npos) visit(child.c_str(), user);
    }
}

}  // namespace

void script_discover_each(const char* path, void (*visit)(const char* path, void* user), void* user) {
    FolderSet walked;
    discover(path, 0, walked, visit, user);
}

void script_discover(const char* path) {
    script_discover_each(path, [](const char* script, void*) { script_load_file(script); }, nullptr);
}
