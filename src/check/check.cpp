// The production check: every script parsed as the engine does, then every
// section's spline files, the files its strings name (pictures, music,
// scenes, layer scripts, shaders) and its formulas, with the messages the
// engine would print, each placed at its file and line.
#include "check/check.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/log.h"
#include "core/script.h"
#include "core/section.h"
#include "core/section_files.h"
#include "expr/expr.h"
#include "files/files.h"
#include "scene3d/layer_script.h"
#include "scene3d/scene.h"
#include "shaders/shader_table.h"
#include "spline/spline.h"

namespace {

// One check's findings. The log's sinks are plain functions, so the check in
// progress is reached through this pointer (one check at a time).
struct CheckState {
    std::vector<CheckProblem> problems;
    std::vector<std::string> pending;  // error messages the log received since the last take_errors
    const char* text_path = nullptr;   // the script read from `text` instead of disk
    const std::string* text = nullptr;
    bool text_read = false;
    int scripts = 0;
};
CheckState* state = nullptr;

void capture(LogStream stream, const char* text) {
    // Traces and warnings (a script may turn debug mode on) are not problems.
    if (stream != LOG_STDERR || strncmp(text, "Error: ", 7) != 0) return;
    std::string message(text + 7);
    while (!message.empty() && message.back() == '\n') message.pop_back();
    state->pending.push_back(message);
}

std::vector<std::string> take_errors() {
    std::vector<std::string> out;
    out.swap(state->pending);
    return out;
}

void report(const std::string& file, int line, const std::string& message) {
    state->problems.push_back({file, line, message});
}
void report(const Section& s, const std::string& message) { report(s.script_file, s.script_line, message); }

// A script error "MESSAGE (file 'F', line N)" is placed at F, line N; a
// detail line after it (a suggested type name) is added as ": DETAIL".
void report_script_error(const std::string& whole, const char* script) {
    const size_t newline = whole.find('\n');
    const std::string error = whole.substr(0, newline);
    std::string detail;
    if (newline != std::string::npos) {
        const size_t text = whole.find_first_not_of(' ', newline + 1);
        detail = whole.substr(text == std::string::npos ? whole.size() : text);
        for (char& c : detail)
            if (c == '\n') c = ' ';
        if (!detail.empty()) detail = ": " + detail;
    }
    const size_t at = error.rfind(" (file '");
    if (at != std::string::npos) {
        const size_t quote = error.find("', line ", at);
        if (quote != std::string::npos) {
            const std::string file = error.substr(at + 8, quote - at - 8);
            const int line = atoi(error.c_str() + quote + 8);
            report(file, line, error.substr(0, at) + detail);
            return;
        }
    }
    report(script, 0, error + detail);
}

// Script paths as discovery gives them ("./a.dsq") and as a caller names
// them ("a.dsq") compare alike.
const char* without_dot_slash(const char* path) {
    while (path[0] == '.' && path[1] == '/') path += 2;
    return path;
}

bool is_text_path(const char* path) {
    return state->text_path && strcmp(without_dot_slash(path), without_dot_slash(state->text_path)) == 0;
}

void parse_script(const char* path, void*) {
    state->scripts++;
    if (is_text_path(path)) {
        state->text_read = true;
        script_parse(state->text->data(), state->text->size(), path);
    } else {
        script_load_file(path);
    }
    for (const std::string& e : take_errors()) report_script_error(e, path);
}

void check_splines(const Section& s) {
    const int count = s.spline_count < SECTION_MAX_SPLINES ? s.spline_count : SECTION_MAX_SPLINES;
    for (int i = 0; i < count; i++) {
        const std::string& file = s.spline_files[i];
        std::string text;
        const DataFileStatus read = data_file_load(file.c_str(), text, SPLINE_FILE_MAX);
        if (read != DATA_FILE_OK) {
            report(s, "spline file '" + file + "' " + data_file_status_text(read, SPLINE_FILE_MAX));
            continue;
        }
        spline_free(spline_parse(text.data(), text.size(), file.c_str()));
        for (const std::string& e : take_errors()) report(s, "spline file '" + file + "': " + e);
    }
}

void compile_report(const char* message) {
    std::string m(message);
    while (!m.empty() && m.back() == '\n') m.pop_back();
    state->pending.push_back(m);
}

// A layer script: every line the parser refuses, and pictures it names that
// do not exist, as "LAYERS:LINE: message (layer script of SCRIPT:LINE)".
struct LayerCheck {
    std::string file, of;
};

void check_layers(const Section& s, const std::string& file, const std::string& text) {
    LayerCheck check{file, " (layer script of " + s.script_file + ":" + std::to_string(s.script_line) + ")"};
    LayerScriptEnv env;
    env.user = &check;
    env.blend_factor = [](void*, const char* name) {
        return static_cast<int32_t>(name_table_find(name, blend_factor_names, 15));
    };
    env.alpha_function = [](void*, const char* name) {
        return static_cast<int32_t>(name_table_find(name, alpha_func_names, 8));
    };
    env.texture = [](void* user, const char* picture) {
        const LayerCheck& c = *static_cast<LayerCheck*>(user);
        if (data_file_exists(picture)) return 1;
        report(c.file, 0, std::string("picture '") + picture + "' not found" + c.of);
        return 1;  // reported here; the parser goes on as with a loaded picture
    };
    env.error = [](void* user, const char* message, int line) {
        const LayerCheck& c = *static_cast<LayerCheck*>(user);
        report(c.file, line, message + c.of);
    };
    layers_free(layers_parse(text.data(), text.size(), env));
}

// A scene: its format, the files a glTF or OBJ scene names (buffers and
// material libraries are read with it; pictures are looked for beside it).
void check_scene(const Section& s, const std::string& file, const std::string& bytes, const std::string& string_no) {
    SceneSource source{file, [](const std::string& name, std::string& out) {
                           return data_file_read(name.c_str(), out, SCENE_FILE_MAX);
                       }};
    std::string error;
    std::unique_ptr<Scene> scene =
        scene_from_file(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), source, error);
    if (!scene) {
        report(s, error.empty() ? "scene '" + file + "' is neither a 3DS, LWO2, glTF nor OBJ file" + string_no
                                : error + string_no);
        return;
    }
    if (scene->kind != SCENE_GLTF && scene->kind != SCENE_OBJ) return;
    for (const auto& m : scene->materials) {
        if (!m->map_file || m->map_bytes) continue;
        std::string picture;
        if (scene_join_name(scene_folder_of(file), *m->map_file, picture) && !data_file_exists(picture.c_str()))
            report(s, "picture '" + picture + "' of scene '" + file + "' not found" + string_no);
    }
}

// The engine's ceiling for each kind of file a section names.
size_t file_size_max(SectionRefKind kind) {
    switch (kind) {
        case REF_PICTURE: return PICTURE_FILE_MAX;
        case REF_MUSIC: return MUSIC_FILE_MAX;
        case REF_SCENE: return SCENE_FILE_MAX;
        case REF_LAYERS: return LAYERS_FILE_MAX;
        case REF_SHADER: return static_cast<size_t>(SHADER_SOURCE_MAX);
        default: break;
    }
    return static_cast<size_t>(-1);
}

void check_refs(const Section& s) {
    for (const SectionRef& ref : section_refs(s)) {
        const std::string string_no = " (string " + std::to_string(ref.string_index) + ")";
        if (ref.kind == REF_FORMULA) {
            ExpressionHolder holder;
            holder.text = ref.text;
            const int code = expr_holder_compile(&holder, compile_report);
            std::vector<std::string> errors = take_errors();
            if (code != EXPR_OK && errors.empty()) errors.push_back("code " + std::to_string(code));
            for (const std::string& e : errors)
                report(s, "formula '" + ref.text + "' does not compile" + string_no + ": " + e);
            continue;
        }
        if (!section_ref_is_file(ref.kind)) continue;
        std::string text;
        const size_t limit = file_size_max(ref.kind);
        const DataFileStatus read = data_file_load(ref.text.c_str(), text, limit);
        if (read != DATA_FILE_OK) {
            report(s, std::string(section_ref_kind_name(ref.kind)) + " '" + ref.text + "' " +
                          data_file_status_text(read, limit) + string_no);
            continue;
        }
        if (ref.kind == REF_SCENE) {
            check_scene(s, ref.text, text, string_no);
        } else if (ref.kind == REF_LAYERS) {
            check_layers(s, ref.text, text);
        }
    }
}

std::mutex check_mutex;  // check_script_text's callers, one at a time

}  // namespace

std::string check_problem_text(const CheckProblem& p) {
    if (p.line > 0) return p.file + ":" + std::to_string(p.line) + ": " + p.message;
    return p.file + ": " + p.message;
}

CheckRun check_production(const char* label, const char* text_path, const std::string* text) {
    CheckState run;
    run.text_path = text ? text_path : nullptr;
    run.text = text;
    state = &run;
    LogSinks sinks;
    sinks.write = capture;
    sinks.fatal = [] {};
    sinks.shutdown = [] {};
    log_set_sinks(sinks);

    script_discover_each(".", parse_script, nullptr);
    if (run.text_path && !run.text_read) parse_script(run.text_path, nullptr);
    // Errors printed by a script's debug mode are still errors; nothing else
    // of the configuration matters here.
    const int script_debug = cfg.debug;
    cfg.debug = 0;

    // Sections in script order (the list holds the most recent first).
    std::vector<const Section*> sections;
    for (const Section* s = section_list; s; s = s->next) sections.push_back(s);
    bool has_loading = false;
    for (auto it = sections.rbegin(); it != sections.rend(); ++it) {
        const Section& s = **it;
        if (s.type == SECTION_LOADING) has_loading = true;
        if (s.type < 0) continue;  // reported by the parser
        check_splines(s);
        check_refs(s);
    }
    if (run.scripts == 0) {
        report(label, 0, "no script (*.dsq) found");
    } else if (!has_loading) {
        report(label, 0, "no loading section: the engine stops with \"Loading section not found\"");
    }
    for (const std::string& e : take_errors()) report(label, 0, e);

    cfg.debug = script_debug;
    log_set_sinks({});
    state = nullptr;
    return CheckRun{std::move(run.problems), run.scripts};
}

std::vector<CheckProblem> check_script_text(const char* path, const std::string& text) {
    std::lock_guard<std::mutex> lock(check_mutex);
    const Config saved_cfg = cfg;
    Section* const saved_list = section_list;
    Section* const saved_current = current_section;
    Section* const saved_ready = ready_queue;
    Section* const saved_run = run_list;
    const LogSinks saved_sinks = log_get_sinks();
    const LogErrorTrap saved_trap = log_set_error_trap(nullptr);
    cfg = Config();
    section_list = nullptr;

    CheckRun run = check_production(".", path, &text);

    section_list_clear();
    section_list = saved_list;
    current_section = saved_current;
    ready_queue = saved_ready;
    run_list = saved_run;
    cfg = saved_cfg;
    log_set_sinks(saved_sinks);
    log_set_error_trap(saved_trap);
    return std::move(run.problems);
}
