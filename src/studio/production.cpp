// The production model of the studio; see production.h.
#include "studio/production.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>

#include "core/config.h"
#include "core/log.h"
#include "core/script.h"
#include "core/section.h"
#include "files/files.h"

namespace {

// The parser works on the engine's globals (configuration keys, section
// list, log): one parse at a time in the whole process.
std::mutex parse_lock;

// The parser's messages are the engine's to print; here they only must not
// end the studio.
void ignore_text(LogStream, const char*) {}
// The error trap while a parse runs; parse_all saves the previous trap and puts it back once the
// parse ends.
void ignore_error(const char*) {}
// Serves as both the fatal and the shutdown sink during a parse (see parse_all).
void keep_running() {}

// Resolves symbolic links and '..' parts with realpath. The result is empty when the path does not
// exist or cannot be resolved, and writable treats that as outside the folder.
std::string real_path(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// True only for a path strictly inside root: the prefix must be followed by '/'. So root '/a/b'
// does not contain '/a/bc/x'. The size check excludes root itself and 'root/'.
bool below(const std::string& path, const std::string& root) {
    return path.size() > root.size() + 1 && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

}  // namespace

// Drops a leading './' and nothing else: './scripts/a.dsq' gives 'scripts/a.dsq', and any other
// path comes back unchanged.
std::string studio_relative(const std::string& script) {
    return script.compare(0, 2, "./") == 0 ? script.substr(2) : script;
}

// root_ stays empty when the folder cannot be resolved, and writable then refuses every script.
Production::Production(const std::string& root) : root_(real_path(root)) {}

// A linear search. The pointer points into sections_, which the next parse_all swaps out, so
// callers look the key up again after anything that may reparse (edit does).
const StudioSection* Production::find(const std::string& key) const {
    for (const StudioSection& s : sections_) {
        if (s.key == key) return &s;
    }
    return nullptr;
}

// A plain file is read whole, together with its size, inode and nanosecond mtime, which
// stamp_changed compares later. When stat fails, the path is tried as an archive member through
// data_file_read, and plain stays false with no stamp. A file that stats but is not regular, or is
// larger than SCRIPT_FILE_MAX, is refused without that fallback.
bool Production::read_script(const std::string& path, Script& out) const {
    struct stat st;
    // Reset first, so that a refused read leaves no text or stamp from an earlier use of out.
    out = Script();
    if (stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || static_cast<unsigned long long>(st.st_size) > SCRIPT_FILE_MAX) return false;
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        out.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        out.plain = true;
        out.mtime = st.st_mtim;
        out.size = st.st_size;
        out.inode = st.st_ino;
        return true;
    }
    return data_file_read(path.c_str(), out.text, SCRIPT_FILE_MAX);  // inside an archive
}

// A path that stats counts as changed on any difference in size, inode or mtime. This covers a
// file replaced by rename (a new inode) even when its size and time match. A script read from an
// archive counts as changed whenever its path stats, and as unchanged when it does not.
bool Production::stamp_changed(const std::string& path, const Script& s) const {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return s.plain;  // gone (or inside an archive: read again)
    return !s.plain || st.st_size != s.size || st.st_ino != s.inode || st.st_mtim.tv_sec != s.mtime.tv_sec ||
           st.st_mtim.tv_nsec != s.mtime.tv_nsec;
}

// The walk only collects paths. Scripts that cannot be read are then dropped from order_, so
// order_ and scripts_ name the same paths before parse_all indexes scripts_ by each path in
// order_.
void Production::load() {
    order_.clear();
    scripts_.clear();
    // A capture-less lambda converts to the plain function pointer the callback takes. The
    // Production travels through the void* argument.
    script_discover_each(".", [](const char* path, void* self) {
        static_cast<Production*>(self)->order_.push_back(path);
    }, this);
    std::vector<std::string> kept;
    for (const std::string& path : order_) {
        Script s;
        if (!read_script(path, s)) continue;
        scripts_[path] = s;
        kept.push_back(path);
    }
    order_ = kept;
    parse_all();
    revision_++;
}

// Parses every script in order_ into the engine's global section list, with the log silenced and
// errors trapped. It copies each section into a StudioSection and clears the global list again.
// Config is reset first, so demo_start, demo_end and record_fps come only from this parse.
void Production::parse_all() {
    std::lock_guard<std::mutex> hold(parse_lock);
    LogSinks quiet;
    quiet.write = ignore_text;
    quiet.fatal = keep_running;
    quiet.shutdown = keep_running;
    log_set_sinks(quiet);
    LogErrorTrap previous = log_set_error_trap(ignore_error);
    cfg = Config();
    section_list_clear();

    std::vector<StudioSection> sections;
    std::map<std::string, int> id_count;
    for (const std::string& path : order_) {
        const Script& script = scripts_[path];
        // The parser is taken to add sections at the head of section_list. Walking from the new
        // head down to the old one meets this file's sections newest first, and inserting each at
        // the front puts them back in file order.
        Section* head = section_list;
        script_parse(script.text.data(), script.text.size(), path.c_str());
        std::vector<Section*> made;  // in file order
        for (Section* s = section_list; s && s != head; s = s->next) made.insert(made.begin(), s);
        std::map<std::string, int> seen;  // type and id -> sections of them so far in this file
        for (const Section* s : made) {
            StudioSection out;
            out.type = section_type_name(s);
            out.id = s->id;
            out.script = path;
            out.line = s->script_line;
            out.start = s->start;
            out.end = s->end;
            out.layer = s->layer;
            out.enabled = s->enabled != 0;
            out.params.assign(s->params, s->params + s->param_count);
            out.strings.assign(s->strings, s->strings + s->string_count);
            // The '\x1f' separator keeps type and id from running together, so type 'ab' with id
            // 'c' differs from type 'a' with id 'bc'.
            const std::string signature = out.type + '\x1f' + out.id;
            // A key is bound to (script, type and id, how many such sections came before in that
            // file). A section therefore keeps its key across reparses even when edits move its
            // times or lines. For example, the second section with the same type and id in a.dsq
            // has n = 1.
            const auto place = std::make_tuple(path, signature, seen[signature]++);
            auto known = keys_.find(place);
            if (known == keys_.end()) {
                // next_key_ only grows and keys_ is never pruned, so a key, once given, names the
                // same place for the studio's lifetime.
                known = keys_.emplace(place, "s" + std::to_string(next_key_++)).first;
            }
            out.key = known->second;
            id_count[out.id]++;
            sections.push_back(out);
        }
    }
    // Counted over all scripts: an id used twice anywhere marks every section that carries it, and
    // so does an empty id.
    for (StudioSection& s : sections) s.shared_id = s.id.empty() || id_count[s.id] > 1;
    demo_start_ = cfg.demo_start;
    demo_end_ = cfg.demo_end;
    // A record_fps of 0 or less falls back to 25 frames per second, which start_music turns into a
    // 0.04 s detector step.
    record_fps_ = cfg.record_fps > 0 ? cfg.record_fps : 25.0f;
    // The global list is emptied and the sinks and trap are restored while parse_lock is still
    // held, so the next parse starts from an empty list.
    section_list_clear();
    log_set_error_trap(previous);
    log_set_sinks(LogSinks());
    sections_.swap(sections);
}

// Static and touching no member, so the watcher can walk before it takes the model lock.
std::vector<std::string> Production::discover() {
    std::vector<std::string> found;
    script_discover_each(".", [](const char* path, void* list) {
        static_cast<std::vector<std::string>*>(list)->push_back(path);
    }, &found);
    return found;
}

bool Production::refresh(bool walk, const std::vector<std::string>* found) {
    // The list checked is the given walk, else a fresh walk when walk is true, else the scripts
    // already known.
    std::vector<std::string> now = found ? *found : walk ? discover() : order_;
    // A different list alone counts as a change: a script added, removed or read in another order.
    bool changed = now != order_;
    std::map<std::string, Script> scripts;
    std::vector<std::string> kept;
    for (const std::string& path : now) {
        auto known = scripts_.find(path);
        // A script whose stamp is unchanged keeps its stored text without being read.
        if (known != scripts_.end() && !stamp_changed(path, known->second)) {
            scripts[path] = known->second;
            kept.push_back(path);
            continue;
        }
        Script s;
        // A script that can no longer be read drops out of order_ and forces a reparse.
        if (!read_script(path, s)) {
            changed = true;
            continue;
        }
        // A file read again with the same text (only touched) keeps its new stamp but is not
        // counted as a change.
        if (known == scripts_.end() || known->second.text != s.text) changed = true;
        scripts[path] = s;
        kept.push_back(path);
    }
    // Swapped even when nothing changed, so that new stamps and dropped scripts are kept.
    scripts_.swap(scripts);
    order_.swap(kept);
    if (!changed) return false;
    parse_all();
    revision_++;
    return true;
}

// The textual '..' test runs first, so '../x', 'a/../b' and 'a/..' are refused even when they
// resolve inside. The realpath test then catches symbolic links that lead outside the folder.
bool Production::writable(const std::string& script, std::string& why) const {
    auto known = scripts_.find(script);
    if (script.find("/../") != std::string::npos || script.compare(0, 3, "../") == 0 ||
        (script.size() >= 3 && script.compare(script.size() - 3, 3, "/..") == 0)) {
        why = "'" + studio_relative(script) + "' leads out of the production folder";
        return false;
    }
    if (known == scripts_.end()) {
        why = "'" + studio_relative(script) + "' is not a script the studio read";
        return false;
    }
    if (!known->second.plain) {
        why = "'" + studio_relative(script) + "' lies inside an archive";
        return false;
    }
    const std::string real = real_path(script);
    if (real.empty() || root_.empty() || !below(real, root_)) {
        why = "'" + studio_relative(script) + "' leads out of the production folder";
        return false;
    }
    return true;
}

// Writes to a temporary file in the same folder and renames it over the real path, so the script
// is replaced in one step. The stored Script is then read again, so its stamp matches the new file
// and the watcher does not take the studio's own write for an outside change.
bool Production::write_script(const std::string& script, const std::string& text, std::string& error) {
    if (!writable(script, error)) return false;
    const std::string real = real_path(script);
    const std::string folder = real.substr(0, real.rfind('/'));
    // A temporary file without ".dsq" in its name: the engine's watcher must
    // not take it for a script.
    std::string temp = folder + "/.vantor-studio-XXXXXX";
    // mkstemp replaces the XXXXXX in temp in place and creates the file with owner-only
    // permissions.
    const int fd = mkstemp(&temp[0]);
    if (fd < 0) {
        error = "cannot write in the folder of '" + studio_relative(script) + "'";
        return false;
    }
    struct stat st;
    // The permission bits of the file being replaced are copied, so the rename does not leave the
    // script owner-only.
    if (stat(real.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
    size_t done = 0;
    // Loops over partial writes. A write returning 0 or an error stops the loop, leaving written
    // false.
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const bool written = done == text.size();
    // close runs before rename and its failure also counts, and the rename happens only when close
    // and every write succeeded. On any failure the temporary file is removed and the script is
    // untouched.
    if (close(fd) != 0 || !written || rename(temp.c_str(), real.c_str()) != 0) {
        unlink(temp.c_str());
        error = "cannot write '" + studio_relative(script) + "'";
        return false;
    }
    Script s;
    read_script(script, s);
    scripts_[script] = s;
    return true;
}

// A script whose text on disk is no longer the one read: the new text is
// taken (a new revision) and the request that found it is refused.
StudioRefusal Production::take_disk_change(const std::string& script) {
    auto known = scripts_.find(script);
    if (known == scripts_.end() || !stamp_changed(script, known->second)) return {};
    Script now;
    // The same text with a new stamp: only the stamp is taken, and the request goes on.
    if (read_script(script, now) && now.text == known->second.text) {
        known->second = now;  // touched, not changed
        return {};
    }
    // refresh walks the folder and reparses, so callers must look their section up again.
    refresh();
    return {409, "'" + studio_relative(script) + "' changed on disk; its new text is read, try again"};
}

namespace {

// The fields of `edit`, with the values `s` has now.
SectionEdit current_values(const StudioSection& s, const SectionEdit& edit) {
    // Keeps the has_ flags of edit, so an undo restores only the fields that edit touched.
    SectionEdit now = edit;
    now.start = s.start;
    now.end = s.end;
    now.layer = s.layer;
    now.enabled = s.enabled;
    return now;
}

}  // namespace

StudioRefusal Production::edit(const std::string& key, const SectionEdit& edit, StudioChange& change) {
    const StudioSection* found = find(key);
    if (!found) return {404, "no section has the key '" + key + "'"};
    const std::string script = found->script;
    StudioRefusal refused = take_disk_change(script);
    if (refused.status) return refused;
    // take_disk_change may have reparsed, which invalidates found.
    found = find(key);
    if (!found) return {404, "no section has the key '" + key + "'"};
    // Copied, because parse_all below replaces sections_.
    const StudioSection s = *found;
    // Fields not sent keep their current values. With start 12 sent and a current end of 10, the
    // reply is 'the end (10) must come after the start (12)'.
    const double start = edit.has_start ? edit.start : s.start;
    const double end = edit.has_end ? edit.end : s.end;
    if (start < 0) return {400, "\"start\" must be at least 0"};
    // Written as !(end > start), so a NaN end or start is refused too.
    if (!(end > start)) {
        return {400, "the end (" + script_seconds_text(end) + ") must come after the start (" +
                         script_seconds_text(start) + ")"};
    }
    std::string why;
    if (!writable(script, why)) return {409, why};
    std::string text, error;
    const std::string before = scripts_[script].text;
    // s.line comes from the last parse of exactly this text, because take_disk_change has just
    // confirmed the text on disk.
    if (!script_edit_section(before, s.line, edit, text, error)) return {409, error};
    if (!write_script(script, text, error)) return {409, error};
    // The entry holds the whole file before and after, and the field values as they were and as
    // they became.
    undo_.push_back({script, key, before, text, current_values(s, edit), edit});
    // A new edit clears redo, since the redo entries would expect a text the file no longer has.
    redo_.clear();
    parse_all();
    revision_++;
    change.revision = revision_;
    change.before = current_values(s, edit);
    const StudioSection* now = find(key);
    // If the reparse no longer yields this key, the copy taken before the edit is returned.
    change.section = now ? *now : s;
    return {};
}

StudioRefusal Production::replay(std::vector<HistoryEntry>& from, std::vector<HistoryEntry>& to, bool undoing,
                                 StudioChange& change) {
    if (from.empty()) return {409, undoing ? "nothing to undo" : "nothing to redo"};
    const HistoryEntry entry = from.back();
    // An undo expects the file to hold the edit's after-text and writes its before-text; a redo
    // does the reverse.
    const std::string& expected = undoing ? entry.after : entry.before;
    const std::string& wanted = undoing ? entry.before : entry.after;
    Script disk;
    if (!read_script(entry.script, disk) || disk.text != expected) {
        // Another program changed the file since: its history here is
        // forgotten rather than written over the other change.
        auto forget = [&entry](std::vector<HistoryEntry>& list) {
            std::vector<HistoryEntry> kept;
            for (HistoryEntry& e : list) {
                if (e.script != entry.script) kept.push_back(e);
            }
            list.swap(kept);
        };
        // Only entries of this script are dropped, from both stacks; the history of other scripts
        // stays.
        forget(undo_);
        forget(redo_);
        refresh();
        return {409, "'" + studio_relative(entry.script) + "' changed on disk since that edit; not " +
                         (undoing ? "undone" : "redone") + " (its edit history is forgotten)"};
    }
    std::string error;
    if (!write_script(entry.script, wanted, error)) return {409, error};
    // The entry moves between the stacks only after the write succeeded, so a refused write leaves
    // both stacks as they were.
    from.pop_back();
    to.push_back(entry);
    parse_all();
    revision_++;
    change.revision = revision_;
    // Holds the field values in force before this replay: what the edit set, for an undo, or the
    // old values, for a redo.
    change.before = undoing ? entry.redo : entry.undo;
    const StudioSection* now = find(entry.key);
    // When the key is gone, change.section keeps an empty key, which history_route checks before
    // telling the engine.
    if (now) change.section = *now;
    return {};
}

// Undo and redo share replay with the two stacks swapped.
StudioRefusal Production::undo(StudioChange& change) { return replay(undo_, redo_, true, change); }
StudioRefusal Production::redo(StudioChange& change) { return replay(redo_, undo_, false, change); }
