// A type table whose hooks record what ran, for tests that drive the loader,
// the timeline or the remote commands without any real section type.
#pragma once

#include <string>
#include <vector>

#include "engine/core.h"

// Installed as section_types while it lives. Every hook appends
// "hook:id" (the id of current_section, "-" without one) to `calls`. Preload
// hooks work for a whole type: with `preload_ids` false they record just
// "preload".
struct RecordingTypes {
    static inline std::vector<std::string> calls;
    static inline bool preload_ids = true;
    SectionType table[SECTION_TYPE_COUNT];

    explicit RecordingTypes(bool ids_on_preload) {
        preload_ids = ids_on_preload;
        calls.clear();
        for (int i = 0; i < SECTION_TYPE_COUNT; i++)
            table[i] = {SectionTypeTable[i].name, preload, load, init, exec, end};
        section_types = table;
    }
    ~RecordingTypes() { section_types = SectionTypeTable; }
    RecordingTypes(const RecordingTypes&) = delete;
    RecordingTypes& operator=(const RecordingTypes&) = delete;

private:
    static void record(const char* what) {
        const Section* s = current_section;
        calls.push_back(std::string(what) + ":" + (s ? s->id : "-"));
    }
    static void preload() {
        if (preload_ids) {
            record("preload");
        } else {
            calls.push_back("preload");
        }
    }
    static void load() { record("load"); }
    static void init() { record("init"); }
    static void exec() { record("exec"); }
    static void end() { record("end"); }
};
