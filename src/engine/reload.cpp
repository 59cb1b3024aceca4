// Hot reload (`watch 1`): files saved below the data folder while the demo
// plays. A saved script re-creates the sections it declares and applies its
// configuration lines; a saved data file re-creates the sections that name
// it. Nothing is swapped in unless every new section loaded without error:
// a mistake is reported with its file and line, drawn at the bottom of the
// window until the next good save, and the sections as they were keep
// playing. The old sections go as the protocol's `delete` removes them, the
// new ones come as its `new` makes them; demo time and play state stay.
#include <SDL2/SDL.h>
#include <GL/glew.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "engine/core.h"
#include "files/files.h"
#include "engine/overlay.h"
#include "core/watch_plan.h"
#include "engine/watcher.h"
#include "gfx/gfx.h"

namespace {

struct ReloadState {
    FolderWatcher* watcher = nullptr;
    Uint32 event_type = static_cast<Uint32>(-1);
    // The errors on screen, by the file whose save caused them ("" for
    // errors raised while playing); the newest is drawn.
    std::map<std::string, std::string> errors;
    std::string shown;                 // the line drawn
    std::set<std::string> restart_reported;  // keys already reported as needing a restart
    // While a reload runs: its errors, and the section being loaded (whose
    // file and line complete the messages that lack them).
    std::vector<std::string>* collecting = nullptr;
    const Section* loading = nullptr;
    unsigned reloads = 0;
};
ReloadState reload;

std::string with_place(const char* message) {
    std::string text = message;
    const Section* s = reload.loading;
    if (s && text.find("(file '") == std::string::npos) {
        char place[SECTION_TEXT_MAX + 64];
        snprintf(place, sizeof place, " (file '%s', line %d)", s->script_file.c_str(), s->script_line);
        text += place;
    }
    return text;
}

void collect_error(const char* message) {
    if (reload.collecting) reload.collecting->push_back(with_place(message));
}


// "message (file 'F', line N)" as "F:N: message": on a narrow window the
// place is what must not be cut off.
std::string place_first(const std::string& text) {
    const size_t at = text.rfind(" (file '");
    if (at == std::string::npos || text.back() != ')') return text;
    const size_t quote = text.find("', line ", at);
    if (quote == std::string::npos) return text;
    const std::string file = text.substr(at + 8, quote - at - 8);
    const std::string line = text.substr(quote + 8, text.size() - 1 - quote - 8);
    return file + ":" + line + ": " + text.substr(0, at);
}

void show_newest(const std::string& key, const std::string& text) {
    reload.errors[key] = place_first(text);
    reload.shown = reload.errors[key];
}

// Errors while playing (a formula failing in a re-created section...): shown
// until the next good save; the demo goes on.
void playing_error(const char* message) { show_newest("", message); }

void clear_error(const std::string& key) {
    reload.errors.erase(key);
    reload.errors.erase("");
    reload.shown = reload.errors.empty() ? std::string() : reload.errors.rbegin()->second;
}

void failed(const std::string& path, const std::string& message) {
    log_report("Reload: '%s' not applied, the previous version keeps playing: %s", path.c_str(), message.c_str());
    show_newest(watch_path_key(path), message);
}

// Runs `work` with errors collected instead of ending the demo; returns them.
template <class Work>
std::vector<std::string> trapped(Work work) {
    std::vector<std::string> errors;
    std::vector<std::string>* outer = reload.collecting;
    reload.collecting = &errors;
    LogErrorTrap previous = log_set_error_trap(collect_error);
    work();
    log_set_error_trap(previous);
    reload.collecting = outer;
    return errors;
}

// Loads new sections (those in the played window, as the loader does), each
// with its errors completed by its file and line.
std::vector<std::string> load_all(const std::vector<Section*>& sections) {
    return trapped([&] {
        for (Section* s : sections) {
            if (!section_in_played_window(*s)) continue;
            reload.loading = s;
            section_make_ready(s);
            reload.loading = nullptr;
        }
    });
}

void destroy_all(const std::vector<Section*>& sections) {
    for (Section* s : sections) {
        section_list_remove(s);
        section_destroy(s);
    }
}

// The delete of the protocol for several sections at once: unlinked, one
// rebuild (which ends those that were running), freed.
void replace(const std::vector<Section*>& old) {
    for (Section* s : old) section_list_remove(s);
    timeline_rebuild();
    for (Section* s : old) section_destroy(s);
}

void* config_field(Config& c, const ConfigKey& k) {
    return reinterpret_cast<char*>(&c) + (static_cast<char*>(k.variable) - reinterpret_cast<char*>(&cfg));
}

bool config_differs(Config& a, const ConfigKey& k) {
    void* old = config_field(a, k);
    switch (k.type) {
        case CONFIG_INT: return *static_cast<int*>(old) != *static_cast<int*>(k.variable);
        case CONFIG_FLOAT: return *static_cast<float*>(old) != *static_cast<float*>(k.variable);
        default: return *static_cast<std::string*>(old) != *static_cast<std::string*>(k.variable);
    }
}

void config_restore(Config& from, const ConfigKey& k) {
    void* old = config_field(from, k);
    switch (k.type) {
        case CONFIG_INT: *static_cast<int*>(k.variable) = *static_cast<int*>(old); break;
        case CONFIG_FLOAT: *static_cast<float*>(k.variable) = *static_cast<float*>(old); break;
        default: *static_cast<std::string*>(k.variable) = *static_cast<std::string*>(old); break;
    }
}

// Keys a script changed that cannot change while playing go back to what
// they were; each is reported once.
void config_keep_restart_keys(Config& before, const std::string& path) {
    for (const ConfigKey& k : config_keys) {
        if (watch_key_is_live(k.name) || !config_differs(before, k)) continue;
        config_restore(before, k);
        if (reload.restart_reported.insert(k.name).second) {
            log_report("Reload: '%s' sets %s, which needs a restart", path.c_str(), k.name);
        }
    }
}

bool read_script(const std::string& path, std::string& text) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || static_cast<unsigned long long>(st.st_size) > SCRIPT_FILE_MAX) return false;
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return true;
    }
    return data_file_read(path.c_str(), text, SCRIPT_FILE_MAX);  // a script inside an archive
}

std::vector<Section*> sections_of_script(const std::string& key) {
    std::vector<Section*> out;
    for (Section* s = section_list; s; s = s->next) {
        if (watch_path_key(s->script_file) == key) out.push_back(s);
    }
    return out;
}

// Reads the script again and re-creates its sections; false when it was not
// applied (reported). A script that appeared where another one went
// (`renamed_from`, or empty) says so in its line.
bool reload_script(const std::string& path, const std::string& renamed_from = std::string()) {
    const std::string key = watch_path_key(path);
    const std::vector<Section*> old = sections_of_script(key);
    std::string text;
    if (!read_script(path, text)) {
        // A file an editor wrote and renamed away, or a script that never
        // declared anything: nothing to keep or report.
        if (!old.empty()) failed(path, "cannot read '" + path + "'");
        return false;
    }
    if (text.empty()) {
        failed(path, "'" + path + "' is empty");
        return false;
    }
    if (text.find('\0') != std::string::npos) {
        failed(path, "'" + path + "' holds binary bytes, not script text");
        return false;
    }

    Config before = cfg;
    Section* head = section_list;
    std::vector<std::string> errors = trapped([&] { script_parse(text.data(), text.size(), path.c_str()); });
    config_overrides_apply();  // the command line still wins
    std::vector<Section*> created;  // in file order
    for (Section* s = section_list; s && s != head; s = s->next) created.insert(created.begin(), s);
    if (errors.empty()) {
        config_keep_restart_keys(before, path);
        errors = load_all(created);
    }
    if (!errors.empty()) {
        destroy_all(created);
        cfg = before;
        failed(path, errors.front());
        return false;
    }
    // The new sections take the place of the old ones in section_list, so
    // sections that start together keep their order.
    if (!old.empty()) {
        Section* at = old.front();
        for (auto it = created.rbegin(); it != created.rend(); ++it) {
            section_list_remove(*it);
            section_list_insert_before(*it, at);
        }
    }
    replace(old);
    clear_error(key);
    reload.reloads++;
    if (renamed_from.empty()) {
        log_report("Reload: '%s': %d sections", path.c_str(), static_cast<int>(created.size()));
    } else {
        log_report("Reload: '%s' renamed to '%s': %d sections", renamed_from.c_str(), path.c_str(),
                   static_cast<int>(created.size()));
    }
    return true;
}

// A script that is no longer there: not as a file, nor inside an archive.
bool script_exists(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return S_ISREG(st.st_mode);
    return data_file_exists(path.c_str());
}

// The sections of a script that went away, and what became of them.
struct GoneScript {
    std::string path;
    std::vector<Section*> sections;  // most recent first
    bool paired = false;             // reported as renamed
};

// Scripts that the saved `paths` took away: a script itself when it is gone
// (deleted, renamed), or every script below a folder that was moved or
// deleted. Scripts still there are not gone.
std::vector<GoneScript> collect_gone(const std::vector<std::string>& paths) {
    std::vector<std::string> keys;
    for (const std::string& path : paths) {
        const std::string key = watch_path_key(path);
        if (!key.empty()) keys.push_back(key);
    }
    auto takes = [&keys](const std::string& k) {
        for (const std::string& key : keys) {
            if (k == key || (k.size() > key.size() && k.compare(0, key.size(), key) == 0 && k[key.size()] == '/'))
                return true;
        }
        return false;
    };
    std::vector<GoneScript> gone;
    std::set<std::string> present;  // scripts found still there
    for (Section* s = section_list; s; s = s->next) {
        if (s->script_file.empty()) continue;  // sent over the network
        const std::string k = watch_path_key(s->script_file);
        if (present.count(k) || !takes(k)) continue;
        auto known = std::find_if(gone.begin(), gone.end(),
                                  [&k](const GoneScript& g) { return watch_path_key(g.path) == k; });
        if (known == gone.end()) {
            if (script_exists(s->script_file)) {
                present.insert(k);
                continue;
            }
            gone.push_back(GoneScript{s->script_file, {}, false});
            known = gone.end() - 1;
        }
        known->sections.push_back(s);
    }
    return gone;
}

// The gone script a new script most likely was before a rename: one of the
// same name (a folder renamed), else the first one left.
GoneScript* rename_source(std::vector<GoneScript>& gone, const std::string& path) {
    auto name = [](const std::string& p) { return p.substr(p.find_last_of('/') + 1); };
    GoneScript* first = nullptr;
    for (GoneScript& g : gone) {
        if (g.paired) continue;
        if (name(g.path) == name(path)) return &g;
        if (!first) first = &g;
    }
    return first;
}

void reload_sections(const std::string& path, const std::vector<Section*>& old) {
    std::vector<Section*> created;
    for (Section* s : old) {
        Section* c = section_copy_definition(*s);
        section_list_insert_before(c, s);
        created.push_back(c);
    }
    const std::vector<std::string> errors = load_all(created);
    if (!errors.empty()) {
        destroy_all(created);
        failed(path, errors.front());
        return;
    }
    replace(old);
    clear_error(watch_path_key(path));
    reload.reloads++;
    log_report("Reload: '%s': %d sections", path.c_str(), static_cast<int>(created.size()));
}

}  // namespace

void watch_reload(const std::vector<std::string>& paths) {
    // Scripts that went away take their sections with them, first, so that
    // the same script appearing elsewhere in this batch (a rename, a folder
    // moved) brings its sections once.
    std::vector<GoneScript> gone = collect_gone(paths);
    for (const GoneScript& g : gone) {
        replace(g.sections);
        clear_error(watch_path_key(g.path));
    }
    for (const std::string& path : paths) {
        const WatchPlan plan = watch_plan(path, section_list);
        for (const std::string& script : plan.scripts) {
            if (!script_exists(script)) continue;  // gone, or never read
            GoneScript* from = sections_of_script(watch_path_key(script)).empty() ? rename_source(gone, script) : nullptr;
            if (reload_script(script, from ? from->path : std::string()) && from) from->paired = true;
        }
        if (!plan.sections.empty()) reload_sections(path, plan.sections);
    }
    for (const GoneScript& g : gone) {
        if (!g.paired) log_report("Reload: '%s' is gone: %d sections removed", g.path.c_str(), static_cast<int>(g.sections.size()));
    }
}

void watch_start() {
    if (!cfg.watch) return;
    if (reload.event_type == static_cast<Uint32>(-1)) reload.event_type = SDL_RegisterEvents(1);
    if (reload.event_type == static_cast<Uint32>(-1)) {
        log_report("Watch: no event for the folder watcher: %s", SDL_GetError());
        return;
    }
    reload.watcher = new FolderWatcher();
    std::string error;
    const Uint32 type = reload.event_type;
    const bool ok = reload.watcher->start(".", [type] {
        SDL_Event e{};
        e.type = type;
        return SDL_PushEvent(&e) == 1;
    }, error);
    if (!ok) {
        log_report("Watch: cannot watch the data folder: %s", error.c_str());
        delete reload.watcher;
        reload.watcher = nullptr;
        return;
    }
    // From here on a mistake never stops the demo.
    log_set_error_trap(playing_error);
    log_report("Watch: %d folders watched", reload.watcher->folders());
}

void watch_stop() {
    if (!reload.watcher) return;
    log_set_error_trap(nullptr);
    reload.watcher->stop();
    delete reload.watcher;
    reload.watcher = nullptr;
}

bool watch_event(const SDL_Event& event) {
    if (reload.event_type == static_cast<Uint32>(-1) || event.type != reload.event_type) return false;
    if (reload.watcher) watch_reload(reload.watcher->take());
    return true;
}

const std::string& watch_error_text() { return reload.shown; }

namespace {

// A quad over the strip at the bottom of the window, in window pixels.
void strip_quad(float top) {
    ortho_push_window_pixels();
    glBegin(GL_QUADS);
    glVertex2f(0, top);
    glVertex2f(0, static_cast<float>(cfg.gl_height));
    glVertex2f(static_cast<float>(cfg.gl_width), static_cast<float>(cfg.gl_height));
    glVertex2f(static_cast<float>(cfg.gl_width), top);
    glEnd();
    ortho_pop();
}

}  // namespace

void watch_overlay_draw() {
    if (reload.shown.empty()) return;
    const float line = cfg.gl_width >= 640 ? 16.0f : 8.0f;  // pixels
    const float top = static_cast<float>(cfg.gl_height) - line - 2;
    const bool font = hud_font.texture >= 0;
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    // A dark strip, so that the line reads over any picture; without the
    // overlay font the strip itself is red.
    if (font) glColor4f(0, 0, 0, 1); else glColor4f(0.8f, 0, 0, 1);
    strip_quad(top);
    glPopAttrib();
    if (!font) return;
    Font f = hud_font;
    f.size = line;
    f.x = 1;
    f.y = top + 1;
    // One line: what fits the window.
    std::string text = reload.shown;
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    const size_t fits = static_cast<size_t>(cfg.gl_width / line);
    if (text.size() > fits) text.resize(fits);
    text_print(f, "%s", text.c_str());
    // The font draws its picture's own colours (white): the strip is
    // multiplied by red, which leaves black black.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    glColor4f(1, 0.1f, 0.1f, 1);
    strip_quad(top);
    glPopAttrib();
    tex_reset_binding();
}
