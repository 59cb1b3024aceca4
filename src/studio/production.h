// The production as the studio sees it: every script read with the engine's
// own parser, its sections with keys that last as long as the studio runs,
// the edits written into the scripts, their undo and redo, and the scripts
// changed on disk by other programs. Not thread-safe: the server holds one
// lock around every call.
#pragma once

#include <sys/stat.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "studio/script_edit.h"

struct StudioSection {
    std::string key;     // "s1", "s2"...: names the section for the studio's lifetime
    std::string type;    // type name as the table spells it ("unknown" for none)
    std::string id;      // "" when the section has no id line
    std::string script;  // the script as the engine names it ("./scripts/a.dsq")
    int line = 0;        // header line, 1-based, counted as the parser counts
    double start = 0, end = 0;  // seconds
    int layer = 0;
    bool enabled = true;
    bool shared_id = false;     // another section has the same id (or it has none)
    std::vector<float> params;  // for the music section's detector settings
    std::vector<std::string> strings;
};

// The script path relative to the production folder ("scripts/a.dsq").
std::string studio_relative(const std::string& script);

// What an edit, undo or redo did, for the engine.
struct StudioChange {
    int revision = 0;
    StudioSection section;  // as the scripts now declare it
    SectionEdit before;     // the fields changed, with their old values
};

// Answers to the page: an HTTP status and a message when refused.
struct StudioRefusal {
    int status = 0;  // 0: done
    std::string message;
};

class Production {
public:
    // `root`: the production folder, already the current folder.
    explicit Production(const std::string& root);

    // Reads every script below the current folder. Errors in them are the
    // engine's to report; the studio shows what the parser made of them.
    void load();
    // Reads scripts that changed on disk since they were read, and (with
    // `walk`) scripts that came or went, found by walking the folder again;
    // true (and a new revision) when a script's text changed. `found`, when
    // given, is a walk already made by `discover` (which needs no model, so a
    // caller can walk without holding its lock).
    bool refresh(bool walk = true, const std::vector<std::string>* found = nullptr);
    // The scripts below the current folder, by walking it.
    static std::vector<std::string> discover();

    int revision() const { return revision_; }
    const std::vector<StudioSection>& sections() const { return sections_; }
    const StudioSection* find(const std::string& key) const;
    float demo_start() const { return demo_start_; }
    float demo_end() const { return demo_end_; }
    float record_fps() const { return record_fps_; }

    // Writes `edit` into the section's lines. Refuses (and changes nothing)
    // with 404 for an unknown key, 400 for times the parser would refuse,
    // 409 when the script changed on disk (which is then read) or cannot be
    // written.
    StudioRefusal edit(const std::string& key, const SectionEdit& edit, StudioChange& change);
    StudioRefusal undo(StudioChange& change);
    StudioRefusal redo(StudioChange& change);

    // Whether the studio may write the script: one it read, a plain file
    // whose real path lies below the production folder. `why` says why not.
    bool writable(const std::string& script, std::string& why) const;

private:
    struct Script {
        std::string text;
        bool plain = false;  // a plain file (not a member of an archive)
        struct timespec mtime = {};
        off_t size = -1;
        ino_t inode = 0;
    };
    struct HistoryEntry {
        std::string script, key;
        std::string before, after;  // the whole file
        SectionEdit undo, redo;     // the fields as they were and as they became
    };

    void parse_all();
    bool read_script(const std::string& path, Script& out) const;
    bool stamp_changed(const std::string& path, const Script& s) const;
    bool write_script(const std::string& script, const std::string& text, std::string& error);
    StudioRefusal take_disk_change(const std::string& script);
    StudioRefusal replay(std::vector<HistoryEntry>& from, std::vector<HistoryEntry>& to, bool undoing,
                         StudioChange& change);

    std::string root_;                     // real path of the production folder
    std::vector<std::string> order_;       // scripts in the order the engine reads them
    std::map<std::string, Script> scripts_;
    std::vector<StudioSection> sections_;
    std::map<std::tuple<std::string, std::string, int>, std::string> keys_;  // (script, type+id, n) -> key
    int next_key_ = 1;
    int revision_ = 0;
    float demo_start_ = 0, demo_end_ = 0, record_fps_ = 25;
    std::vector<HistoryEntry> undo_, redo_;
};
