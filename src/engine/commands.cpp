// The editor's commands on the demo and its sections.
#include "engine/commands.h"

#include "remote/protocol.h"
#include "remote/remote.h"
#include "spline/spline.h"

Section* section_find(const std::string& id) {
    if (id.empty()) return nullptr;
    for (Section* s = section_list; s; s = s->next) {
        if (s->id == id) return s;
    }
    return nullptr;
}

// demo_end 0 means no end, so only the lower bound applies. With demo_end 60, a start of 75
// becomes 60.
void demo_set_start(float seconds) {
    if (seconds < 0) {
        cfg.demo_start = 0;
    } else if (cfg.demo_end > 0 && seconds > cfg.demo_end) {
        cfg.demo_start = cfg.demo_end;
    } else {
        cfg.demo_start = seconds;
    }
}

void demo_set_time(float seconds) { demo_time = seconds < 0 ? 0 : seconds; }

// An end before the start is raised to it: with demo_start 10, a request for 4 sets 10.
void demo_set_end(float seconds) {
    if (seconds < 0) {
        cfg.demo_end = 0;
    } else {
        cfg.demo_end = seconds > cfg.demo_start ? seconds : cfg.demo_start;
    }
}

// New sections are found by walking from the list head up to the head seen before parsing, so the
// parser must link new sections at the front. When the list was empty, every section is new.
int section_new(const std::string& text, const char* request) {
    Section* before = section_list;
    script_parse_request(text.data(), text.size(), request);
    std::vector<Section*> created;
    for (Section* s = section_list; s && s != before; s = s->next) created.push_back(s);
    if (created.empty()) return 0;
    // The list runs newest first, so walking it backwards makes each section ready in the order it
    // was created.
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
        section_make_ready(*it);
    }
    timeline_rebuild();
    return static_cast<int>(created.size());
}

bool section_delete(const std::string& id) {
    Section* s = section_find(id);
    if (!s) return false;
    // It is unlinked before the rebuild so the new timeline leaves it out, and destroyed only
    // after it, so its end hook still runs on a live section.
    section_list_remove(s);
    timeline_rebuild();  // still on the run list: gets its end hook
    section_destroy(s);  // and gives back the texture slots only it held
    return true;
}

void section_update(const std::string& id, const std::string& text) {
    // The result of the delete is ignored: an unknown id still adds the new text.
    section_delete(id);
    section_new(text, "section update");
}

void section_toggle(const std::vector<std::string>& ids) {
    for (const std::string& id : ids) {
        // 0 becomes 1 and any other value becomes 0.
        if (Section* s = section_find(id)) s->enabled = s->enabled == 0 ? 1 : 0;
    }
}

void section_set_start(float seconds, const std::vector<std::string>& ids) {
    for (const std::string& id : ids) {
        Section* s = section_find(id);
        if (!s) continue;
        s->start = seconds;
        // The duration follows from the current end: with an end of 12, a start of 8 gives 4. The
        // timeline is rebuilt once, after all ids.
        s->duration = s->end - seconds;
        SectionErrorScope scope(s);
        section_retime_splines(s);
    }
    timeline_rebuild();
}

void section_set_end(float seconds, const std::vector<std::string>& ids) {
    for (const std::string& id : ids) {
        Section* s = section_find(id);
        if (!s) continue;
        s->end = seconds;
        // An end before the start is kept and gives a negative duration: start 5, end 3 gives −2.
        s->duration = seconds - s->start;
        SectionErrorScope scope(s);
        section_retime_splines(s);
    }
    timeline_rebuild();
}

void section_set_layer(int layer, const std::string& id) {
    if (Section* s = section_find(id)) s->layer = layer;
    timeline_rebuild();
}

Section* section_find_at(const SectionPlace& place) {
    for (Section* s = section_list; s; s = s->next) {
        // Both the line and the file must match; the first such section in list order wins.
        if (s->script_line == place.line && s->script_file == place.file) return s;
    }
    return nullptr;
}

bool section_set(const SectionPlace& place, const SectionChanges& changes) {
    Section* s = section_find_at(place);
    if (!s) return false;
    if (changes.has_start) s->start = changes.start;
    if (changes.has_end) s->end = changes.end;
    if (changes.has_layer) s->layer = changes.layer;
    if (changes.has_enabled) s->enabled = changes.enabled;
    // Each flag applies on its own; the duration and splines are redone only once, even when both
    // start and end change.
    if (changes.has_start || changes.has_end) {
        s->duration = s->end - s->start;
        SectionErrorScope scope(s);
        section_retime_splines(s);
    }
    timeline_rebuild();
    return true;
}

namespace {

// The engine's side of the protocol.
class EngineActions : public RemoteActions {
public:
    void pause() override { demo_pause(); }
    void play() override { demo_play(); }
    void restart() override { demo_restart(); }
    void set_start(float seconds) override { demo_set_start(seconds); }
    void set_time(float seconds) override { demo_set_time(seconds); }
    void set_end(float seconds) override { demo_set_end(seconds); }
    void section_new(const std::string& text) override { ::section_new(text); }
    void section_toggle(const std::vector<std::string>& ids) override {
        ::section_toggle(ids);
        frame_render();
    }
    void section_delete(const std::string& id) override { ::section_delete(id); }
    void section_update(const std::string& id, const std::string& text) override { ::section_update(id, text); }
    void section_set_start(float seconds, const std::vector<std::string>& ids) override {
        ::section_set_start(seconds, ids);
    }
    void section_set_end(float seconds, const std::vector<std::string>& ids) override {
        ::section_set_end(seconds, ids);
    }
    void section_set_layer(int layer, const std::string& id) override { ::section_set_layer(layer, id); }
    bool section_set(const SectionPlace& place, const SectionChanges& changes) override {
        return ::section_set(place, changes);
    }
    RemoteStatus status() override { return RemoteStatus{fps_average, play_state, demo_time}; }
};

// This one instance serves both remote_command and the listener started by net_init.
EngineActions engine_actions;

}  // namespace

std::string remote_command(const std::string& message) { return remote_command(message, engine_actions); }

void net_init() { net_init(engine_actions); }
