// Helpers shared by the smoke tests of the bundled productions.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace demo_util {

// The frames the engine renders between demo_start and demo_end while
// recording: frame k shows start + k / fps (computed in double, kept as a
// float), and the first frame past demo_end ends the run.
inline int expected_frame_count(float start, float end, float fps) {
    int frames = 0;
    while (!(end < static_cast<float>(static_cast<double>(start) + static_cast<double>(frames) / fps))) frames++;
    return frames;
}

// Script files below a folder, as the engine finds them: names containing
// ".dsq", each folder's entries in byte order, depth first.
inline std::vector<std::string> script_files(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> found;
    for (const std::string& n : names) {
        const std::string path = folder + "/" + n;
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            const std::vector<std::string> below = script_files(path);
            found.insert(found.end(), below.begin(), below.end());
        } else if (n.find(".dsq") != std::string::npos) {
            found.push_back(path);
        }
    }
    return found;
}

// The section type names of a script's headers ("[camera]" gives camera: the
// first word after '[' without its last character, as the engine reads it).
inline std::vector<std::string> section_types_in(const std::string& script_path) {
    std::vector<std::string> types;
    FILE* f = fopen(script_path.c_str(), "rb");
    if (!f) return types;
    char line[512];
    while (fgets(line, sizeof line, f)) {
        if (line[0] != '[') continue;
        char word[256] = "";
        if (sscanf(line + 1, "%255s", word) != 1) continue;
        std::string name = word;
        if (!name.empty()) name.pop_back();
        types.push_back(name);
    }
    fclose(f);
    return types;
}

}  // namespace demo_util
