// Sections: type lookup, hook calls and the three section lists.
#include <strings.h>

#include <cstdarg>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/section.h"

// Hook dispatch in this file reads section_types, while names come from SECTION_TYPE_NAMES, so a
// table put here must keep the same order.
const SectionType* section_types = SectionTypeTable;
Section* current_section = nullptr;
Section* section_list = nullptr;
Section* ready_queue = nullptr;
Section* run_list = nullptr;
SectionHookObserver section_hook_observer;
const Section* section_error_context = nullptr;

Section::Section() = default;
// A section owns its loaded splines.
Section::~Section() {
    // Without a deleter the spline pointers are left as they are and nothing is freed.
    if (!spline_deleter) return;
    for (Spline*& spline : splines) {
        if (spline) spline_deleter(spline);
        spline = nullptr;
    }
}

// Linear scan; the first case-insensitive match wins, so the lowest index is returned.
int section_type_find(const char* name) {
    for (int i = 0; i < SECTION_TYPE_COUNT; i++) {
        if (strcasecmp(SECTION_TYPE_NAMES[i], name) == 0) return i;
    }
    return -1;
}

namespace {

// Longest name compared; a longer one is cut to it (no type name comes near).
constexpr size_t CLOSEST_NAME_MAX = 64;

// Edits (insert, delete, replace, swap of neighbours) from a to b, ignoring
// case, or any number above `bound` once the distance must exceed it: every
// entry comes from the two rows above it or from its left neighbour, never
// smaller, so two rows above the bound leave no way back under it.
int edit_distance(const char* a, size_t n, const char* b, size_t m, int bound) {
    // The length difference is a lower bound on the distance, so the table is skipped: lengths 3
    // and 8 with bound 2 give 3 at once.
    if (static_cast<int>(n > m ? n - m : m - n) > bound) return bound + 1;
    // Three rows are kept because the swap case reads two rows back; each row holds m + 1 entries,
    // so m must not exceed CLOSEST_NAME_MAX.
    int rows[3][CLOSEST_NAME_MAX + 1];
    int *before = rows[0], *prev = rows[1], *cur = rows[2];
    // Turning the empty prefix of a into b's first j letters takes j inserts.
    for (size_t j = 0; j <= m; j++) prev[j] = static_cast<int>(j);
    auto low = [](char c) { return static_cast<char>(tolower(static_cast<unsigned char>(c))); };
    int prev_min = 0;
    for (size_t i = 1; i <= n; i++) {
        // Turning a's first i letters into nothing takes i deletes.
        cur[0] = static_cast<int>(i);
        int row_min = cur[0];
        for (size_t j = 1; j <= m; j++) {
            const int cost = low(a[i - 1]) == low(b[j - 1]) ? 0 : 1;
            // Delete, insert, and replace (free when the letters match).
            int d = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
            // A swap of neighbours costs one edit: "efxGlwo" against "efxGlow" gives 1, not 2.
            if (i > 1 && j > 1 && low(a[i - 1]) == low(b[j - 2]) && low(a[i - 2]) == low(b[j - 1]))
                d = std::min(d, before[j - 2] + 1);
            cur[j] = d;
            row_min = std::min(row_min, d);
        }
        // prev_min starts at 0, so the first row alone can never end the loop.
        if (row_min > bound && prev_min > bound) return bound + 1;
        prev_min = row_min;
        // The rows rotate without copying; after the swap prev holds the row just filled, and for
        // an empty a it still holds the first row, so prev[m] is m.
        int* spare = before;
        before = prev;
        prev = cur;
        cur = spare;
    }
    return prev[m];
}

}  // namespace

const char* section_type_closest(const char* name) {
    if (!name) return nullptr;
    // strnlen caps the length, so only the first CLOSEST_NAME_MAX letters of a longer name are
    // compared.
    const size_t n = strnlen(name, CLOSEST_NAME_MAX);
    // A 9-letter name allows 3 edits; a 5-letter name allows max(2, 1) = 2.
    const int allowed = std::max(2, static_cast<int>(n) / 3);
    const char* best = nullptr;
    // Starting one above the limit means only names within the limit can be chosen.
    int best_distance = allowed + 1;
    for (const char* known : SECTION_TYPE_NAMES) {
        // Only a strictly closer name can take the place of the best so far.
        const int d = edit_distance(name, n, known, strlen(known), best_distance - 1);
        if (d < best_distance) {
            best = known;
            best_distance = d;
        }
    }
    return best;
}

const char* section_type_name(const Section* s) {
    // A null section also gives "unknown".
    if (!s || s->type < 0 || s->type >= SECTION_TYPE_COUNT) return "unknown";
    return SECTION_TYPE_NAMES[s->type];
}

void section_call(Section* s, HookKind kind) {
    // For an out-of-range type current_section is left unchanged.
    if (!s || s->type < 0 || s->type >= SECTION_TYPE_COUNT) return;
    const SectionType& t = section_types[s->type];
    SectionHook hook = nullptr;
    switch (kind) {
        case HOOK_PRELOAD: hook = t.preload; break;
        case HOOK_LOAD: hook = t.load; break;
        case HOOK_INIT: hook = t.init; break;
        case HOOK_EXEC: hook = t.exec; break;
        case HOOK_END: hook = t.end; break;
    }
    // Set even when the type has no hook of this kind.
    current_section = s;
    if (hook) section_hook_run(hook, s, s->type, kind);
}

namespace {

// With several bits set, params win over strings and strings over splines; this is the count
// section_shape_check passes to a failing rule's message.
int shape_count(const Section& s, unsigned count) {
    if (count & SHAPE_PARAMS) return s.param_count;
    if (count & SHAPE_STRINGS) return s.string_count;
    return s.spline_count;
}

bool rule_holds(const Section& s, const ShapeRule& r) {
    // A rule holds when any count it names fits: with params and strings named and a range of
    // exactly 1, 0 params and 1 string hold.
    for (unsigned count : {SHAPE_PARAMS, SHAPE_STRINGS, SHAPE_SPLINES}) {
        if (!(r.counts & count)) continue;
        const int n = shape_count(s, count);
        // needs_either(SHAPE_PARAMS, 3, 5, ...) gives min = max = 3 and also = 5: 3 or 5 params
        // hold, 4 fails.
        if ((n >= r.min && n <= r.max) || n == r.also) return true;
    }
    return false;
}

const SectionShape* section_shape(const Section& s) {
    if (s.type < 0 || s.type >= SECTION_TYPE_COUNT) return nullptr;
    const SectionShape& shape = section_types[s.type].shape;
    // While the key reads zero the whole shape is skipped, and both holds and check report
    // success.
    if (shape.only_with && !*shape.only_with) return nullptr;
    return &shape;
}

}  // namespace

bool section_shape_holds(const Section& s) {
    const SectionShape* shape = section_shape(s);
    if (!shape) return true;
    for (const ShapeRule& r : shape->rules) {
        // Rules with no counts are empty slots of the fixed array; unlike section_shape_check this
        // stops at the first failure.
        if (r.counts && !rule_holds(s, r)) return false;
    }
    return true;
}

bool section_shape_check(Section* s) {
    const SectionShape* shape = s ? section_shape(*s) : nullptr;
    if (!shape) return true;
    // section_error prefixes its message with current_section, so this names the section being
    // checked.
    current_section = s;
    bool holds = true;
    for (const ShapeRule& r : shape->rules) {
        if (!r.counts || rule_holds(*s, r)) continue;
        holds = false;
        // The message is a printf format taking one int.
        section_error(r.message, shape_count(*s, r.counts));
    }
    return holds;
}

void section_load(Section* s) {
    if (!s || s->type < 0 || s->type >= SECTION_TYPE_COUNT) return;
    {
        // The scope ends before the load hook, which section_hook_run gives a scope of its own.
        SectionErrorScope scope(s);
        // The result is not used; the load hook runs either way.
        section_shape_check(s);
    }
    section_call(s, HOOK_LOAD);
}

void section_hook_run(SectionHook hook, Section* s, int type, HookKind kind) {
    current_section = s;
    if (!hook) return;
    // Preload hooks work for a whole type, so errors they log get no context line.
    SectionErrorScope scope(kind == HOOK_PRELOAD ? nullptr : s);
    if (section_hook_observer.before) section_hook_observer.before(s, type, kind);
    hook();
    if (section_hook_observer.after) section_hook_observer.after(s, type, kind);
}

std::string section_where(const Section& s) {
    char head[160];
    snprintf(head, sizeof head, "  in section %s (layer %d, %f -> %f), ", section_type_name(&s), s.layer, s.start,
             s.end);
    std::string line = head;
    // An empty script file marks a section sent by a remote editor.
    if (s.script_file.empty()) {
        line += "remote script line " + std::to_string(s.script_line);
    } else {
        line += "'" + s.script_file + "' line " + std::to_string(s.script_line);
    }
    return line;
}

std::string section_error_context_line() {
    // With no context, the log gets no second line.
    return section_error_context ? section_where(*section_error_context) + "\n" : std::string();
}

void section_error(const char* format, ...) {
    char text[LOG_MESSAGE_MAX + 1];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts a longer message to LOG_MESSAGE_MAX characters.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The prefix comes from current_section, not from section_error_context.
    const Section* s = current_section;
    if (s) {
        log_error("%s (%d, %f -> %f): %s", section_type_name(s), s->layer, s->start, s->end, text);
    } else {
        log_error("%s", text);
    }
}

const char* hook_kind_name(HookKind kind) {
    switch (kind) {
        case HOOK_PRELOAD: return "preload";
        case HOOK_LOAD: return "load";
        case HOOK_INIT: return "init";
        case HOOK_EXEC: return "exec";
        case HOOK_END: return "end";
    }
    // Reached only for a value outside the enum.
    return "unknown";
}

float section_alpha_ref(const Section& s) {
    // A duration of zero or less would divide by zero. Otherwise, from 0 to 1 over 4 seconds at
    // run_time 1 gives 0.25.
    if (s.duration <= 0) return s.alpha_to;
    return s.alpha_from + (s.alpha_to - s.alpha_from) / s.duration * s.run_time;
}

// ---------------------------------------------------------------------------
// Lists
// ---------------------------------------------------------------------------

void section_list_add(Section* s) {
    // Any old links of s are overwritten, so it must not already be in the list.
    s->prev = nullptr;
    s->next = section_list;
    if (section_list) section_list->prev = s;
    section_list = s;
}

void section_list_insert_before(Section* s, Section* at) {
    if (!at) {
        section_list_add(s);
        return;
    }
    s->next = at;
    s->prev = at->prev;
    // When at was the head, s becomes the head.
    if (at->prev) at->prev->next = s; else section_list = s;
    at->prev = s;
}

Section* section_copy_definition(const Section& s) {
    // Loaded state (splines, deleter, type_state, list links, start and formula counters) stays at
    // its defaults.
    Section* c = new Section();
    c->id = s.id;
    c->type = s.type;
    c->start = s.start;
    c->end = s.end;
    c->duration = s.duration;
    c->layer = s.layer;
    c->enabled = s.enabled;
    c->blend_enabled = s.blend_enabled;
    c->blend_src = s.blend_src;
    c->blend_dst = s.blend_dst;
    c->alpha_enabled = s.alpha_enabled;
    c->alpha_func = s.alpha_func;
    c->alpha_from = s.alpha_from;
    c->alpha_to = s.alpha_to;
    c->param_count = s.param_count;
    // Whole arrays are copied, not just the used entries.
    for (int i = 0; i < SECTION_MAX_PARAMS; i++) c->params[i] = s.params[i];
    c->string_count = s.string_count;
    for (int i = 0; i < SECTION_MAX_STRINGS; i++) c->strings[i] = s.strings[i];
    c->spline_count = s.spline_count;
    for (int i = 0; i < SECTION_MAX_SPLINES; i++) {
        c->spline_files[i] = s.spline_files[i];
        c->spline_durations[i] = s.spline_durations[i];
    }
    c->script_file = s.script_file;
    c->script_line = s.script_line;
    return c;
}

void section_list_remove(Section* s) {
    // A section without prev is treated as the head only if it is section_list; for an unlinked
    // section the list is untouched.
    if (s->prev) s->prev->next = s->next; else if (section_list == s) section_list = s->next;
    if (s->next) s->next->prev = s->prev;
    s->next = s->prev = nullptr;
}

void ready_queue_insert(Section* s) {
    Section* before = nullptr;
    Section* at = ready_queue;
    // The walk stops at the first start not below s->start, so a new section goes before others of
    // equal start: inserting 2 into 1,2,3 gives 1,2(new),2,3.
    while (at && at->start < s->start) {
        before = at;
        at = at->queue_next;
    }
    s->queue_prev = before;
    s->queue_next = at;
    if (at) at->queue_prev = s;
    if (before) before->queue_next = s; else ready_queue = s;
}

void ready_queue_unlink(Section* s) {
    if (s->queue_prev) s->queue_prev->queue_next = s->queue_next;
    else if (ready_queue == s) ready_queue = s->queue_next;
    if (s->queue_next) s->queue_next->queue_prev = s->queue_prev;
    s->queue_next = s->queue_prev = nullptr;
}

void run_list_insert(Section* s) {
    Section* before = nullptr;
    Section* at = run_list;
    // Same rule by layer: lower layers first, and a new section goes before others of the same
    // layer.
    while (at && at->layer < s->layer) {
        before = at;
        at = at->run_next;
    }
    s->run_prev = before;
    s->run_next = at;
    if (at) at->run_prev = s;
    if (before) before->run_next = s; else run_list = s;
}

void run_list_unlink(Section* s) {
    if (s->run_prev) s->run_prev->run_next = s->run_next;
    else if (run_list == s) run_list = s->run_next;
    if (s->run_next) s->run_next->run_prev = s->run_prev;
    s->run_next = s->run_prev = nullptr;
}

void section_list_clear() {
    // The other lists are dropped without unlinking, since every section on them is deleted below.
    ready_queue = nullptr;
    run_list = nullptr;
    current_section = nullptr;
    while (section_list) {
        Section* s = section_list;
        section_list = s->next;
        // The destructor frees loaded splines through the section's deleter.
        delete s;
    }
}
