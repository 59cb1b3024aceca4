// Hot reload, the part that needs no platform: what a file saved while the
// demo plays asks the engine to re-create, and the coalescing of a burst of
// saves into one reload per file. Pure.
#pragma once

#include <string>
#include <vector>

#include "core/section.h"

// A data path in the form the engine compares paths: '\' read as '/', empty
// and "." components dropped, lower case (data files are found ignoring
// case). "./Data//Pics\\A.TGA" gives "data/pics/a.tga".
std::string watch_path_key(const std::string& path);
// True when the file is a script: its name contains ".dsq", as script
// discovery has it.
bool watch_is_script(const std::string& path);
// The folder an archive stands in for ("data.zip" and "data.DAT" stand in for
// "data"), as a path key; empty when the name has no archive ending.
std::string watch_archive_folder(const std::string& path);

// False for the configuration keys a saved script cannot change while the
// demo plays (the window, the GL context, recording, sound start-up, the
// network listener, watching itself): they need a restart.
bool watch_key_is_live(const char* key);

// What a saved file asks for.
struct WatchPlan {
    // Script files to read again: the saved script itself (also one that
    // declares nothing yet), or every script inside a saved archive.
    std::vector<std::string> scripts;
    // Sections to re-create from their own lines because they name the saved
    // file (picture, music, scene, layer script, shader or spline file), in
    // the order they were created; none of them belongs to `scripts`.
    std::vector<Section*> sections;
};
// The plan for saving `path`, looking at every section of `list` (a
// section_list, most recent first). Formulas are part of their script.
WatchPlan watch_plan(const std::string& path, Section* list);

// Saves arriving one by one, handed on as batches: a path saved many times
// is handed on once, in the order first seen. A batch is due when no save
// came for `quiet_ms`, or `max_wait_ms` after its first save however busy the
// folder is, so that a steady stream of saves never holds a reload back.
class WatchBatch {
public:
    explicit WatchBatch(int quiet_ms = 60, int max_wait_ms = 250) : quiet_ms_(quiet_ms), max_wait_ms_(max_wait_ms) {}
    // Times in milliseconds on any steady clock.
    void add(const std::string& path, long long now_ms);
    bool due(long long now_ms) const;
    // Milliseconds until the batch is due (0 when it is); -1 when empty.
    long long wait_ms(long long now_ms) const;
    // The paths, emptying the batch.
    std::vector<std::string> take();
    size_t size() const { return paths_.size(); }

private:
    int quiet_ms_, max_wait_ms_;
    std::vector<std::string> paths_;
    std::vector<std::string> keys_;  // watch_path_key of each path, for the duplicate test
    long long first_ms_ = 0, last_ms_ = 0;
};
