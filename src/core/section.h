// Sections and the section-type table: what a script declares, the hooks of
// each type, and the three lists the timeline keeps. Pure: no platform.
#pragma once

#include <memory>
#include <string>

#include "core/config.h"
#include "core/log.h"

struct Spline;  // spline/spline.h

// ===========================================================================
// Sections
// ===========================================================================

constexpr int SECTION_MAX_PARAMS = 32;
constexpr int SECTION_MAX_STRINGS = 32;
constexpr int SECTION_MAX_SPLINES = 32;
constexpr int SECTION_TEXT_MAX = 255;

// Base of every section type's private state; owned by the section.
struct TypeState {
    virtual ~TypeState() = default;
};

struct Section {
    Section *next = nullptr, *prev = nullptr;              // section_list
    Section *queue_next = nullptr, *queue_prev = nullptr;  // ready_queue
    Section *run_next = nullptr, *run_prev = nullptr;      // run_list
    std::string id;
    int type = -1;
    float start = 0, end = 0, duration = 0;  // seconds
    int layer = 0;
    int enabled = 1;
    float run_time = 0;  // seconds, demo_time - start
    int blend_enabled = 0, blend_src = 0, blend_dst = 0;
    int alpha_enabled = 0, alpha_func = 0;
    float alpha_from = 0, alpha_to = 0;
    int param_count = 0;
    float params[SECTION_MAX_PARAMS] = {};
    int string_count = 0;
    std::string strings[SECTION_MAX_STRINGS];
    int spline_count = 0;
    Spline* splines[SECTION_MAX_SPLINES] = {};
    std::string spline_files[SECTION_MAX_SPLINES];
    float spline_durations[SECTION_MAX_SPLINES] = {};  // seconds
    // Frees each loaded spline when the section goes. Set by what loads them
    // (spline/spline_files.cpp): this base knows no spline record.
    void (*spline_deleter)(Spline*) = nullptr;
    std::unique_ptr<TypeState> type_state;
    unsigned starts = 0;  // times the start pass started the section (its activations)
    // The formula loop budget of one frame and the once-per-activation error
    // report (expression glue, expression_eval).
    long long formula_passes = 0;   // for() passes of the section's formulas this frame
    unsigned formula_frame = 0;     // frame_count + 1 the passes belong to, 0 for none
    unsigned formula_start = 0;     // `starts` the passes belong to
    unsigned formula_reported = 0;  // `starts` whose evaluation error was reported, 0 for none
    std::string script_file;  // the script that declared the section, and the
    int script_line = 0;      //   line of its header; for messages

    Section();
    ~Section();
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;
};

using SectionHook = void (*)();

// GL state a type's hooks may leave changed for the sections drawn after them
// (a camera's matrices, a fog, a bound program...). Test builds check after
// every hook that nothing else was left behind.
enum GlLeaves : unsigned {
    LEAVES_NOTHING = 0,
    LEAVES_MATRICES = 1u << 0,   // projection and modelview contents
    LEAVES_COLOR = 1u << 1,      // current colour
    LEAVES_FOG = 1u << 2,        // GL_FOG and its parameters
    LEAVES_VIEWPORT = 1u << 3,   // viewport (and scissor)
    LEAVES_PROGRAM = 1u << 4,    // current GLSL program
    // GL_LIGHTING, GL_LIGHTi and light parameters (the object types' flat and
    // shaded layer passes switch GL_LIGHT0 off, also when a light section had
    // switched it on for the frame)
    LEAVES_LIGHTING = 1u << 5,
    // Blend function; blending itself is off again. The default state does not
    // include it and every drawing type sets its own, so the types that blend
    // keep the last one they used.
    LEAVES_BLEND_FUNC = 1u << 6,
    LEAVES_ANY = ~0u,            // efxRepeat: its wrapped section's hooks are checked as their own type
};

// The counts a type needs, checked once before its load hook (section_load):
// each rule names counts (ShapeCount bits) and holds when one of them lies in
// [min, max] or equals `also`; otherwise its message is the section's error,
// printf-formatted with the first count named as its argument.
enum ShapeCount : unsigned { SHAPE_PARAMS = 1u << 0, SHAPE_STRINGS = 1u << 1, SHAPE_SPLINES = 1u << 2 };
constexpr int SHAPE_ANY = 1 << 30;  // no upper bound
struct ShapeRule {
    unsigned counts = 0;  // 0: no rule
    int min = 0, max = 0;
    int also = -1;
    const char* message = nullptr;
};
// Exactly n, between min and max (SHAPE_ANY: at least min), or a or b.
constexpr ShapeRule needs(unsigned counts, int n, const char* message) { return {counts, n, n, -1, message}; }
constexpr ShapeRule needs(unsigned counts, int min, int max, const char* message) {
    return {counts, min, max, -1, message};
}
constexpr ShapeRule needs_either(unsigned counts, int a, int b, const char* message) {
    return {counts, a, a, b, message};
}
constexpr int SHAPE_RULES_MAX = 4;

// What a section's strings name. The loaders read the files; tools that load
// nothing (vantor-check, the hot-reload plan) read the same list from the
// shape (core/section_files.h).
enum SectionRefKind {
    REF_NONE = -1,  // end of a shape's list
    REF_PICTURE,    // an image file (tex_load)
    REF_MUSIC,      // the music file
    REF_SCENE,      // a 3DS, LWO, glTF or OBJ scene
    REF_LAYERS,     // a layer script
    REF_SHADER,     // a GLSL source
    REF_FORMULA,    // a formula
    REF_BUFFER,     // a render-to-texture buffer, "rtt" and its digit
    REF_TEXT,       // plain text: a folder the type reads from
    REF_UNIFORM,    // a shader uniform "TYPE NAME VALUE": a formula, picture or buffer by its TYPE
    REF_TYPE,       // a section type's name: the wrapped type, whose strings follow
    REF_KIND_COUNT
};
// One string, or a run of strings joined without separator (a formula split
// over lines), and what it names.
struct StringUse {
    int kind = REF_NONE;  // SectionRefKind
    int first = 0;        // the first string
    int count = 1;        // strings joined; REF_UNIFORM: every string from `first` on, each alone
    const char* unless_text = nullptr;  // names nothing when the string is this text
    // Names nothing when this param is 1 and the section has between
    // unless_min and unless_max params: the type draws a buffer instead.
    int unless_param = -1, unless_min = 0, unless_max = 0;
    int params_before = 0;  // REF_TYPE: the wrapped type's params follow this many
};
constexpr StringUse string_names(SectionRefKind kind, int first, int count = 1) {
    return {kind, first, count, nullptr, -1, 0, 0, 0};
}
constexpr StringUse string_names_unless(SectionRefKind kind, int first, const char* text) {
    return {kind, first, 1, text, -1, 0, 0, 0};
}
constexpr StringUse string_names_unless_param(SectionRefKind kind, int first, int param, int min, int max) {
    return {kind, first, 1, nullptr, param, min, max, 0};
}
constexpr StringUse string_names_type(int first, int params_before) {
    return {REF_TYPE, first, 1, nullptr, -1, 0, 0, params_before};
}
constexpr int SHAPE_STRINGS_MAX = 6;

struct SectionShape {
    ShapeRule rules[SHAPE_RULES_MAX] = {};      // checked in order
    StringUse strings[SHAPE_STRINGS_MAX] = {};  // what the strings name, in order
    const int* only_with = nullptr;             // counts checked only while this key is set (null: always)
};

struct SectionType {
    const char* name;
    SectionHook preload = nullptr, load = nullptr, init = nullptr, exec = nullptr, end = nullptr;
    unsigned leaves = LEAVES_NOTHING;  // GlLeaves bits
    SectionShape shape = {};
};

// A section type's descriptor, the last thing in the type's file:
//
//   SECTION_TYPE(9, efxGlow, LEAVES_COLOR | LEAVES_BLEND_FUNC,
//                SECTION_HOOKS(nullptr, glow_load, nullptr, glow_exec, nullptr),
//                SECTION_SHAPE({needs(SHAPE_PARAMS, 5, "5 params needed")}));
//
// The index is the type's fixed place in the table (scripts and the remote
// protocol rely on it; a new type takes the next free one), the name what
// scripts call it, the hooks file-local functions (preload, load, init, exec,
// end; nullptr for none). The build reads the descriptors of every types
// library (vantor_type_table_generate, cmake/VantorLayers.cmake): it numbers
// the table from them, hands them to the engine in that order, and copies
// each shape into the pure base's SECTION_TYPE_SHAPES for the tools that load
// nothing. Hence the fixed form, and no ';' inside a descriptor.
#define SECTION_HOOKS(preload, load, init, exec, end) preload, load, init, exec, end
#define SECTION_SHAPE(...) SectionShape{__VA_ARGS__}
#define SECTION_TYPE(index, name, leaves, hooks, shape)                                              \
    static_assert((index) >= 0 && (index) < SECTION_TYPE_COUNT, "section type index out of range"); \
    extern const SectionType section_type_##name;                                                  \
    const SectionType section_type_##name = {#name, hooks, leaves, shape}

// Generated by the build from the descriptors: SECTION_TYPE_COUNT.
#include "core/section_type_count.h"
// Every type name the scripts may use, in the fixed order of the table. Index 0
// is `loading`: the loader finds the loading section by it.
extern const char* const SECTION_TYPE_NAMES[SECTION_TYPE_COUNT];
// Each type's shape, as its descriptor writes it, for code that has no hooks.
extern const SectionShape SECTION_TYPE_SHAPES[SECTION_TYPE_COUNT];
// The assembled table. Before assembly, and for types whose descriptor is not
// linked, an entry has its name only: no hooks, no shape (a placeholder).
extern SectionType SectionTypeTable[SECTION_TYPE_COUNT];
// Fills SectionTypeTable from the descriptors, one per index (null: none).
void section_types_assemble(const SectionType* const (&descriptors)[SECTION_TYPE_COUNT]);
// True when the type at `index` has no hooks in this build.
bool section_type_is_placeholder(int index);
// The table hooks are called through; SectionTypeTable unless a test drives
// the timeline with a table of its own (same names, same order).
extern const SectionType* section_types;
enum {
    SECTION_LOADING = 0,
    SECTION_EFX_REPEAT = 1,
    SECTION_SOUND = 36,
};

extern Section* current_section;
extern Section* section_list;  // every section, most recent first
extern Section* ready_queue;   // waiting to start, by start time
extern Section* run_list;      // running, by layer

// Index in SectionTypeTable (ignoring case), or -1.
int section_type_find(const char* name);
// The known type name closest to `name` (ignoring case; a swap of two
// neighbouring letters counts as one edit), or null when even the closest
// needs more than max(2, a third of the name's length) edits.
const char* section_type_closest(const char* name);
// Name of a section's type, or "unknown" for -1.
const char* section_type_name(const Section* s);

// The current section's state, as set by its type's load hook (null before).
template <class T>
T* section_state() {
    return static_cast<T*>(current_section->type_state.get());
}
// Creates the current section's state on first call and returns it.
template <class T>
T* section_state_make() {
    if (!current_section->type_state) current_section->type_state.reset(new T());
    return static_cast<T*>(current_section->type_state.get());
}

// The section whose hook runs, or whose spline files the loader reads: an
// error logged meanwhile gets a second line saying where the section's
// script declared it (section_where). Null outside such work and during
// preload hooks, which work for a whole type.
extern const Section* section_error_context;
// The error's second line for section_error_context (the log's context).
std::string section_error_context_line();
// Sets section_error_context for its lifetime and restores the previous one.
class SectionErrorScope {
public:
    explicit SectionErrorScope(const Section* s) : saved_(section_error_context) {
        section_error_context = s;
        log_set_context(section_error_context_line);
    }
    ~SectionErrorScope() { section_error_context = saved_; }
    SectionErrorScope(const SectionErrorScope&) = delete;
    SectionErrorScope& operator=(const SectionErrorScope&) = delete;

private:
    const Section* saved_;
};
// log_error prefixed with the current section's type, layer and times.
void section_error(const char* format, ...) VANTOR_PRINTF(1, 2);
// Where a section comes from, as the context line of an error:
// "  in section image (layer 3, 1.000000 -> 5.000000), './demo.dsq' line 45".
// A section sent by a remote editor has no file: "..., remote script line 2".
std::string section_where(const Section& s);

// Alpha reference of the moving alpha test: alpha_from at the start, alpha_to
// at the end, linear in run_time. A section of zero duration uses alpha_to.
float section_alpha_ref(const Section& s);
// (The blend and alpha convention that uses it is in gfx/gfx.h:
// section_blend_begin and section_blend_end.)

// Whether a section has the counts its type's shape asks for (silent).
bool section_shape_holds(const Section& s);
// Reports every rule of the section's shape that fails, as section_error with
// the section current; true when all hold.
bool section_shape_check(Section* s);
// What loads a section: its shape checked (with the section as the errors'
// context), then its load hook, which runs either way: hooks guard what they
// read. Nothing for an unknown type.
void section_load(Section* s);

// Calls a hook of a section's type with current_section set; sections of an
// unknown type never get hook calls.
enum HookKind { HOOK_PRELOAD, HOOK_LOAD, HOOK_INIT, HOOK_EXEC, HOOK_END };
void section_call(Section* s, HookKind kind);
// Name of a hook kind: "preload", "load", "init", "exec" or "end".
const char* hook_kind_name(HookKind kind);
// Watches every hook call: `before` runs just before a hook, `after` just
// after it (each may be null). Test builds install the GL state guard here.
struct SectionHookObserver {
    void (*before)(const Section* s, int type, HookKind kind) = nullptr;
    void (*after)(const Section* s, int type, HookKind kind) = nullptr;
};
extern SectionHookObserver section_hook_observer;
// Calls a hook of type `type` with current_section = `s` (which may be the
// loading section during the preload phase), watched by the observer.
void section_hook_run(SectionHook hook, Section* s, int type, HookKind kind);

// List helpers. section_list_add puts a section at the front of section_list.
void section_list_add(Section* s);
void section_list_remove(Section* s);
// Puts a section into section_list just before `at` (at the front when null).
void section_list_insert_before(Section* s, Section* at);
// A new section with what the script declared for `s` (id, type, times,
// layer, enabled flag, blend, alpha, params, strings, spline files and
// durations, script file and line) and nothing loaded: no splines, no state.
// Not linked into any list.
Section* section_copy_definition(const Section& s);
void ready_queue_insert(Section* s);  // by start; before the first start >= s.start
void ready_queue_unlink(Section* s);
void run_list_insert(Section* s);     // by layer; before the first layer >= s.layer
void run_list_unlink(Section* s);
// Deletes every section (tests and shutdown).
void section_list_clear();
