// Engine core: kernel variables, configuration keys, logging, sections and the
// section-type table, script parsing, loader, timeline and demo control.
//
// Everything here runs on the main thread. Kernel variables are plain globals,
// as the rest of the engine reads them every frame.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>

// ===========================================================================
// Configuration keys
// ===========================================================================

enum { CONFIG_INT = 0, CONFIG_FLOAT = 1, CONFIG_STRING = 2 };

struct ConfigKey {
    const char* name;  // as written in scripts, matched ignoring case
    int type;          // CONFIG_INT, CONFIG_FLOAT or CONFIG_STRING
    void* variable;    // int*, float* or std::string*
};

constexpr int CONFIG_KEY_COUNT = 33;
extern const ConfigKey config_keys[CONFIG_KEY_COUNT];

// The values scripts set. Names are the script keys.
struct Config {
    std::string demo_name = "Maltrove";
    int config_dialog = 0;
    int fps = 0;
    int timing = 0;
    int debug = 0;
    int record = 0;
    float record_fps = 25.0f;
    int compress_tga = 0;
    int loop = 0;
    int sound = 1;
    float bpm = 120.0f;
    int bench = 0;
    float demo_start = 0.0f;  // seconds
    float demo_end = 20.0f;   // seconds; 0 = no end
    int slave = 0;
    int gl_fullscreen = 0;
    int gl_panoramic = 1;
    int gl_info = 0;
    int gl_width = 640;
    int gl_height = 480;
    int gl_bpp = 32;
    int gl_zbuffer = 16;
    int gl_stencil = 0;
    int gl_accum = 0;
    int gl_multisampling = 0;
    int gl_rttWidth = 1024;
    int gl_rttHeight = 512;
    int gl_lowquality = 0;
    float gl_gamma = 1.0f;
    int texture_detail = 5;
    std::string slave_address = "127.0.0.1";  // the listener's address; "0.0.0.0": every network
    int slave_port = 28000;
    int texture_compression = 1;  // upload pictures compressed when the driver can
};
extern Config cfg;

// Index of a key in config_keys (ignoring case), or -1.
int config_key_find(const char* name);
// Reads `value` into the key's variable by its type; a value that does not
// scan leaves the variable unchanged. Returns true when the key exists.
bool config_set(const char* key, const char* value);

// ===========================================================================
// Kernel variables
// ===========================================================================

enum PlayState {
    PLAY_LOADING = 0,
    PLAY_PLAYING = 2,
    PLAY_PAUSED = 4,
    PLAY_REWIND = 8,    // bit
    PLAY_FORWARD = 16,  // bit
};

extern int arg_count;
extern char** arg_vector;
extern std::string data_folder;
extern int play_state;
extern float demo_time;       // seconds
extern float time_step;       // seconds advanced by the current frame, 0 when not playing
extern float frame_duration;  // seconds, real duration of the last frame
extern unsigned frame_count;  // frames since the last timeline reset
extern float fps_average;
extern bool quit_requested;
extern float bench_score;     // computed at shutdown when cfg.bench is set

constexpr int KEY_COUNT = 512;
extern bool keys_down[KEY_COUNT];  // see core/keys.h for the key codes
extern int mouse_offset_x, mouse_offset_y;
extern uint8_t mouse_buttons;

extern int load_preload_total, load_section_total, load_done;

// ===========================================================================
// Logging
// ===========================================================================

constexpr int LOG_MESSAGE_MAX = 1023;  // characters after formatting; longer ones are cut

#define VANTOR_PRINTF(a, b) __attribute__((format(printf, a, b)))
// Fatal outside debug mode: engine_shutdown, "Error: %s\n" on stderr, exit 1.
void log_error(const char* format, ...) VANTOR_PRINTF(1, 2);
// Debug mode only: "Warning: second %.2f, message '%s'\n" on stderr.
void log_warning(const char* format, ...) VANTOR_PRINTF(1, 2);
// Debug mode only: "Trace: %s\n" on stdout.
void log_trace(const char* format, ...) VANTOR_PRINTF(1, 2);
// log_error prefixed with the current section's type, layer and times.
void section_error(const char* format, ...) VANTOR_PRINTF(1, 2);
// log_error "%s (file '%s', line %d)".
void script_error(const char* message, const char* file, int line);
// Debug-mode raw output to stdout (separator lines, loader timings).
void log_raw(const char* format, ...) VANTOR_PRINTF(1, 2);
// The separator: sixty '=' and a newline.
extern const char* const LOG_SEPARATOR;

enum LogStream { LOG_STDOUT = 0, LOG_STDERR = 1 };
struct LogSinks {
    // Receives every complete piece of text printed; default writes to stdout/stderr.
    void (*write)(LogStream stream, const char* text) = nullptr;
    // Runs after a fatal error has been printed; default exits with code 1.
    void (*fatal)() = nullptr;
    // Runs before a fatal error is printed; default engine_shutdown.
    void (*shutdown)() = nullptr;
};
// Replaces the sinks (tests capture lines this way); pass {} to restore the defaults.
void log_set_sinks(const LogSinks& sinks);

// ===========================================================================
// Sections
// ===========================================================================

struct Spline;  // spline/spline.h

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
    std::unique_ptr<TypeState> type_state;
    unsigned starts = 0;  // times the start pass started the section (its activations)
    // The formula loop budget of one frame and the once-per-activation error
    // report (expression glue, expression_eval).
    long long formula_passes = 0;   // for() passes of the section's formulas this frame
    unsigned formula_frame = 0;     // frame_count + 1 the passes belong to, 0 for none
    unsigned formula_start = 0;     // `starts` the passes belong to
    unsigned formula_reported = 0;  // `starts` whose evaluation error was reported, 0 for none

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
    LEAVES_LIGHTING = 1u << 5,   // GL_LIGHTING, GL_LIGHTi and light parameters
};

struct SectionType {
    const char* name;
    SectionHook preload = nullptr, load = nullptr, init = nullptr, exec = nullptr, end = nullptr;
    unsigned leaves = LEAVES_NOTHING;  // GlLeaves bits
};

// A subsystem's own types. Each subsystem exposes one function returning its
// list; the engine assembles the full table from them (section_types_assemble).
struct SectionTypeList {
    const SectionType* types;
    int count;
};

constexpr int SECTION_TYPE_COUNT = 41;
// Every type name the scripts may use, in the fixed order of the table. Index 0
// is `loading`: the loader finds the loading section by it.
extern const char* const SECTION_TYPE_NAMES[SECTION_TYPE_COUNT];
// The assembled table. Before assembly, and for names no subsystem provides,
// an entry has its name and no hooks (a placeholder).
extern SectionType SectionTypeTable[SECTION_TYPE_COUNT];
// Fills SectionTypeTable from the subsystems' lists, by name; a list entry
// whose name is not one of SECTION_TYPE_NAMES is a programming error (abort).
void section_types_assemble(const SectionTypeList* lists, int list_count);
// True when the type at `index` has no hooks in this build.
bool section_type_is_placeholder(int index);
// The table hooks are called through; SectionTypeTable unless a test drives
// the timeline with a table of its own (same names, same order).
extern const SectionType* section_types;
// Assembles the table from every subsystem linked into the engine.
void engine_types_register();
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

// Alpha reference of the moving alpha test: alpha_from at the start, alpha_to
// at the end, linear in run_time. A section of zero duration uses alpha_to.
float section_alpha_ref(const Section& s);
// The shared blend and alpha convention around a drawing type's drawing.
void section_blend_begin(const Section& s, bool use_blend, bool use_alpha);
void section_blend_end(const Section& s, bool use_blend, bool use_alpha);

// Calls a hook of a section's type with current_section set; sections of an
// unknown type never get hook calls.
enum HookKind { HOOK_PRELOAD, HOOK_LOAD, HOOK_INIT, HOOK_EXEC, HOOK_END };
void section_call(Section* s, HookKind kind);

// List helpers. section_list_add puts a section at the front of section_list.
void section_list_add(Section* s);
void section_list_remove(Section* s);
void ready_queue_insert(Section* s);  // by start; before the first start >= s.start
void ready_queue_unlink(Section* s);
void run_list_insert(Section* s);     // by layer; before the first layer >= s.layer
void run_list_unlink(Section* s);
// Deletes every section (tests and shutdown).
void section_list_clear();

// ===========================================================================
// Scripts
// ===========================================================================

extern const struct NameValue {
    const char* name;
    int32_t value;
} blend_factor_names[15], alpha_func_names[8];

int name_table_find(const char* name, const NameValue* table, int count);

// Parser position, passed along so that several texts can be parsed at once.
struct ScriptCursor {
    const char* text;  // whole text
    size_t pos;        // next character to read
    size_t length;
};

constexpr int SCRIPT_LINE_MAX = 255;
// Copies the next line into `line` (zeroed, at most SCRIPT_LINE_MAX characters,
// the rest of an over-long line is skipped). Returns false at the end of the text.
bool script_read_line(ScriptCursor& cur, char (&line)[SCRIPT_LINE_MAX + 1]);
void script_split_line(const char* line, std::string& key, std::string& value);
int script_parse_floats(const char* text, float* out, int max);
// Parses one script text; sections go to the front of section_list. Returns the
// sections created, most recent first (they are also in section_list).
void script_parse(const char* text, size_t length, const char* file_name);
void script_load_file(const char* path);
void script_discover(const char* path);

// ===========================================================================
// Start-up, files
// ===========================================================================

void parse_command_line(int argc, char** argv);
void kernel_init();
void video_defaults();
void engine_init();
void engine_shutdown();
// Creates the recording folder "video" below the data folder when missing.
void recording_folder_prepare();
// Runs the whole engine as the entry point does; returns the exit code.
int vantor_main(int argc, char** argv);

// Whole plain file, zero-terminated; null on failure (logged). `size` receives
// the byte count when given.
char* loadFile(const char* path, long* size = nullptr);
long file_size(const char* path);
// Whole data file through zziplib (plain folder or archive). Returns false
// when it cannot be opened; nothing is logged.
bool data_file_read(const char* path, std::string& out);
bool data_file_exists(const char* path);
// See core/datafile.h for streaming access and folder listings.

// ===========================================================================
// Loader, timeline, control
// ===========================================================================

void loader_run();
void main_loop();
void demo_frame();
void frame_render();
// The two halves of frame_render that need no GL: ending and starting
// sections, and running the exec hooks in layer order.
void timeline_step();
void timeline_exec();
void timeline_rebuild();
void timeline_reset();
void clock_reset();
// Advances the demo clock by one frame: by the real time elapsed, or while
// recording to the time of the next recorded frame (record_frame_time).
void time_advance();
// Demo time of recorded frame `frame` counted from `anchor` at `fps`.
double record_frame_time(double anchor, long long frame, double fps);
void time_hold();
void fps_accumulate(float seconds);
// Current tick in seconds (SDL's millisecond tick count).
double clock_now();

union SDL_Event;
void event_dispatch(const SDL_Event& event);
void demo_play();
void demo_pause();
void demo_rewind();
void demo_forward();
void demo_restart();
// Mouse bookkeeping, first step of every frame.
void mouse_update();
// Caption of a play state for the full overlay.
extern const char* const HUD_STATE_NAMES[6];
const char* hud_state_name(int state);
// Whether a section falls in the played window (always in slave mode 1).
bool section_in_played_window(const Section& s);
// Draws the small or full overlay, whichever the fps and timing keys ask for.
void overlay_draw();
// Loads the overlay font (after loading, before the first frame).
void overlay_init();
