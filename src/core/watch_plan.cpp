// Hot reload without a platform: which sections a saved file concerns, and
// batches of saves.
#include "core/watch_plan.h"

#include <algorithm>
#include <strings.h>

#include <cctype>

#include "core/section_files.h"

// Each pass takes the text up to the next '/' or '\' as one part, drops empty and "." parts and
// joins the rest lower-cased with '/'. For example, "/Data//x.TGA" yields the parts "", "data", ""
// and "x.tga", which gives "data/x.tga", and the leading slash is then put back.
std::string watch_path_key(const std::string& path) {
    std::string out;
    size_t i = 0;
    // The bound is `<=` so that the part after the last separator is read too. An empty path runs
    // once with an empty part and returns "".
    while (i <= path.size()) {
        size_t end = i;
        while (end < path.size() && path[end] != '/' && path[end] != '\\') end++;
        std::string part = path.substr(i, end - i);
        if (!part.empty() && part != ".") {
            if (!out.empty()) out += '/';
            for (char c : part) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        i = end + 1;
    }
    // Dropping empty parts also drops the root, so a path that began with '/' gets it back here
    // and stays absolute.
    if (!path.empty() && path[0] == '/') out = "/" + out;
    return out;
}

// Only the text after the last separator is searched, so a ".dsq" in a folder name does not make a
// file a script.
bool watch_is_script(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.find(".dsq") != std::string::npos;
}

// Works on the key, so the ending matches in any case: "Pics/Set.DAT" gives "pics/set". A bare
// ".zip" or "dir/.zip" has nothing before the ending and gives "".
std::string watch_archive_folder(const std::string& path) {
    const std::string key = watch_path_key(path);
    for (const char* ending : {".zip", ".dat"}) {
        const size_t n = 4;
        if (key.size() > n && key.compare(key.size() - n, n, ending) == 0 && key[key.size() - n - 1] != '/') {
            return key.substr(0, key.size() - n);
        }
    }
    return {};
}

// Names are compared ignoring case. Any key not in the list counts as live.
bool watch_key_is_live(const char* key) {
    static const char* const restart[] = {
        "demo_name", "record", "sound", "slave", "slave_address", "slave_port", "gl_fullscreen", "gl_panoramic",
        "gl_info", "gl_width", "gl_height", "gl_bpp", "gl_zbuffer", "gl_stencil", "gl_accum", "gl_multisampling",
        "gl_rttWidth", "gl_rttHeight", "gl_lowquality", "gl_gamma", "watch", "record_pipe", "record_subframes",
        "record_shutter", "preview_port",
    };
    for (const char* name : restart) {
        if (strcasecmp(name, key) == 0) return false;
    }
    return true;
}

namespace {

// True only for paths strictly below the folder. With folder "data", "data/a" is inside, but
// "data" and "database/a" are not.
bool inside(const std::string& key, const std::string& folder) {
    return key.size() > folder.size() && key.compare(0, folder.size(), folder) == 0 && key[folder.size()] == '/';
}

// Does `key` (a file the section reads) match the saved file?
struct Saved {
    std::string key;     // the saved path
    std::string folder;  // the folder an archive stands in for; empty for a plain file
    // A plain file must equal the saved key. For an archive, a path counts if it lies under the
    // folder the archive stands in for, or under the archive's own path, as in "data.zip/a.tga".
    bool matches(const std::string& path) const {
        const std::string k = watch_path_key(path);
        if (folder.empty()) return k == key;
        return inside(k, folder) || inside(k, key);
    }
};

bool names_file(const Section& s, const Saved& saved) {
    // The count is clamped to 0..SECTION_MAX_SPLINES, so a bad count can neither go negative nor
    // read past spline_files.
    const int splines = std::min(std::max(s.spline_count, 0), SECTION_MAX_SPLINES);
    for (int i = 0; i < splines; i++) {
        if (saved.matches(s.spline_files[i])) return true;
    }
    for (const SectionRef& r : section_refs(s)) {
        if (section_ref_is_file(r.kind) && saved.matches(r.text)) return true;
    }
    return false;
}

}  // namespace

WatchPlan watch_plan(const std::string& path, Section* list) {
    WatchPlan plan;
    const Saved saved{watch_path_key(path), watch_archive_folder(path)};
    // A path with no parts left, such as "" or "./", concerns nothing.
    if (saved.key.empty()) return plan;
    std::vector<Section*> created;  // oldest first
    // The list runs newest first, so it is reversed to give creation order.
    for (Section* s = list; s; s = s->next) created.push_back(s);
    std::reverse(created.begin(), created.end());

    std::vector<std::string> script_keys;
    if (saved.folder.empty()) {
        if (watch_is_script(path)) {
            plan.scripts.push_back(path);
            script_keys.push_back(saved.key);
        }
    } else {
        // Every script read from inside the archive, once, in creation order.
        for (const Section* s : created) {
            const std::string k = watch_path_key(s->script_file);
            // The dedup test uses the key, so one script reached through two spellings is read
            // once, under the first spelling seen.
            if (!saved.matches(s->script_file)) continue;
            if (std::find(script_keys.begin(), script_keys.end(), k) != script_keys.end()) continue;
            script_keys.push_back(k);
            plan.scripts.push_back(s->script_file);
        }
    }
    // A section whose script is already being read again is re-created by that read, so it is left
    // out of `sections`.
    for (Section* s : created) {
        const std::string k = watch_path_key(s->script_file);
        if (std::find(script_keys.begin(), script_keys.end(), k) != script_keys.end()) continue;
        if (names_file(*s, saved)) plan.sections.push_back(s);
    }
    return plan;
}

// ---------------------------------------------------------------------------
// Batches
// ---------------------------------------------------------------------------

void WatchBatch::add(const std::string& path, long long now_ms) {
    // first_ms_ is set only when the batch is empty. last_ms_ moves on every call, including for a
    // duplicate, so repeated saves of one file still push the quiet deadline back.
    if (paths_.empty()) first_ms_ = now_ms;
    last_ms_ = now_ms;
    const std::string key = watch_path_key(path);
    // A duplicate is found by key, and the spelling of the first save is the one kept.
    if (std::find(keys_.begin(), keys_.end(), key) != keys_.end()) return;
    keys_.push_back(key);
    paths_.push_back(path);
}

long long WatchBatch::wait_ms(long long now_ms) const {
    if (paths_.empty()) return -1;
    // With quiet 60 and max 250, a first save at 0, a last save at 200 and now at 210, quiet is 50
    // and most is 40, so the wait is 40.
    const long long quiet = last_ms_ + quiet_ms_ - now_ms;
    const long long most = first_ms_ + max_wait_ms_ - now_ms;
    const long long wait = std::min(quiet, most);
    return wait > 0 ? wait : 0;
}

bool WatchBatch::due(long long now_ms) const { return wait_ms(now_ms) == 0; }

std::vector<std::string> WatchBatch::take() {
    std::vector<std::string> out;
    // The swap leaves paths_ empty, so the next add starts a fresh batch and resets first_ms_.
    out.swap(paths_);
    keys_.clear();
    return out;
}
