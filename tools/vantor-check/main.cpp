// vantor-check PRODUCTION: reads every script below the production folder as
// the engine would, without opening a window, and reports every problem in
// one pass: script errors, files named by sections that do not exist, spline
// files that do not parse, scenes that are no scene, layer-script lines in
// error and formulas that do not compile, each as
// "SCRIPT:LINE: message". Exit status 0 when nothing was found, 1 otherwise,
// 2 for a wrong command line or a production folder that cannot be entered.
// With --json the same comes as one JSON object together with what tools
// need to know of the production as the engine reads it: every
// configuration key and the sound sections. --data-file NAME writes one data
// file of the production (plain, or inside an archive standing in for a
// folder) to standard output.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/config.h"
#include "files/files.h"
#include "core/log.h"
#include "core/script.h"
#include "core/section.h"
#include "core/section_files.h"
#include "expr/expr.h"
#include "scene3d/layer_script.h"
#include "scene3d/scene.h"
#include "shaders/shader_table.h"
#include "spline/spline.h"
#include "vantor_version.h"

namespace {

const char* const USAGE =
    "usage: vantor-check [--json] PRODUCTION\n"
    "       vantor-check --data-file NAME PRODUCTION\n"
    "       vantor-check --help | --version\n"
    "\n"
    "Reads every script (*.dsq) below the folder PRODUCTION as the engine does and\n"
    "reports every problem found, one per line as SCRIPT:LINE: message: script\n"
    "errors, missing pictures, splines, music, scenes, layer scripts and shaders,\n"
    "spline files that do not parse, scenes that are no 3DS, LWO2, glTF or OBJ\n"
    "file (or a damaged glTF or OBJ one, or one whose buffers, material\n"
    "libraries or pictures are missing),\n"
    "layer-script lines in error and formulas that do not compile.\n"
    "Exit status 0 when nothing was found, 1 otherwise, 2 for a wrong command\n"
    "line or a folder that cannot be entered.\n"
    "\n"
    "  --json          print one JSON object instead: {\"problems\": [LINE...],\n"
    "                  \"scripts\": N, \"sections\": N, \"config\": {KEY: VALUE...}\n"
    "                  (every configuration key, last value read), \"sounds\":\n"
    "                  [{\"file\", \"start\", \"end\", \"script\", \"line\", \"found\"}...]\n"
    "                  (the sound sections in script order)}\n"
    "  --data-file NAME  write the data file NAME of the production (a plain file\n"
    "                  or a member of an archive standing in for a folder) to\n"
    "                  standard output; exit status 1 when there is no such file\n"
    "  -h, --help      print this help and exit\n"
    "  --version       print the version and exit\n";

// A command-line mistake: one line, and where to read more.
int usage_error(const char* message, const char* arg) {
    if (arg) {
        fprintf(stderr, "vantor-check: %s '%s'; see vantor-check --help\n", message, arg);
    } else {
        fprintf(stderr, "vantor-check: %s; see vantor-check --help\n", message);
    }
    return 2;
}

std::vector<std::string> problems;
// Error messages the log received since the last take_errors.
std::vector<std::string> pending;

void capture(LogStream stream, const char* text) {
    // Traces and warnings (a script may turn debug mode on) are not problems.
    if (stream != LOG_STDERR || strncmp(text, "Error: ", 7) != 0) return;
    std::string message(text + 7);
    while (!message.empty() && message.back() == '\n') message.pop_back();
    pending.push_back(message);
}

std::vector<std::string> take_errors() {
    std::vector<std::string> out;
    out.swap(pending);
    return out;
}

void report(const std::string& where, const std::string& message) { problems.push_back(where + ": " + message); }

// A script error "MESSAGE (file 'F', line N)" becomes "F:N: MESSAGE"; a
// detail line after it (a suggested type name) is added as ": DETAIL".
std::string script_error_line(const std::string& whole, const char* script) {
    const size_t newline = whole.find('\n');
    const std::string error = whole.substr(0, newline);
    std::string detail;
    if (newline != std::string::npos) {
        detail = whole.substr(whole.find_first_not_of(' ', newline + 1) == std::string::npos
                                  ? whole.size()
                                  : whole.find_first_not_of(' ', newline + 1));
        for (char& c : detail)
            if (c == '\n') c = ' ';
        if (!detail.empty()) detail = ": " + detail;
    }
    const size_t at = error.rfind(" (file '");
    if (at != std::string::npos) {
        const size_t quote = error.find("', line ", at);
        if (quote != std::string::npos) {
            const std::string file = error.substr(at + 8, quote - at - 8);
            std::string line = error.substr(quote + 8);
            if (!line.empty() && line.back() == ')') line.pop_back();
            return file + ":" + line + ": " + error.substr(0, at) + detail;
        }
    }
    return std::string(script) + ": " + error + detail;
}

void parse_script(const char* path, void*) {
    script_load_file(path);
    for (const std::string& e : take_errors()) problems.push_back(script_error_line(e, path));
}

std::string where(const Section& s) { return s.script_file + ":" + std::to_string(s.script_line); }

void check_splines(const Section& s) {
    const int count = s.spline_count < SECTION_MAX_SPLINES ? s.spline_count : SECTION_MAX_SPLINES;
    for (int i = 0; i < count; i++) {
        const std::string& file = s.spline_files[i];
        std::string text;
        const DataFileStatus read = data_file_load(file.c_str(), text, SPLINE_FILE_MAX);
        if (read != DATA_FILE_OK) {
            report(where(s), "spline file '" + file + "' " + data_file_status_text(read, SPLINE_FILE_MAX));
            continue;
        }
        spline_free(spline_parse(text.data(), text.size(), file.c_str()));
        for (const std::string& e : take_errors()) report(where(s), "spline file '" + file + "': " + e);
    }
}

void compile_report(const char* message) {
    std::string m(message);
    while (!m.empty() && m.back() == '\n') m.pop_back();
    pending.push_back(m);
}

// A layer script: every line the parser refuses, and pictures it names that
// do not exist, as "LAYERS:LINE: message (layer script of SCRIPT:LINE)".
struct LayerCheck {
    std::string file, of;
};

void check_layers(const Section& s, const std::string& file, const std::string& text) {
    LayerCheck check{file, " (layer script of " + where(s) + ")"};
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
        problems.push_back(c.file + ": picture '" + picture + "' not found" + c.of);
        return 1;  // reported here; the parser goes on as with a loaded picture
    };
    env.error = [](void* user, const char* message, int line) {
        const LayerCheck& c = *static_cast<LayerCheck*>(user);
        problems.push_back(c.file + ":" + std::to_string(line) + ": " + message + c.of);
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
        report(where(s), error.empty() ? "scene '" + file + "' is neither a 3DS, LWO2, glTF nor OBJ file" + string_no
                                       : error + string_no);
        return;
    }
    if (scene->kind != SCENE_GLTF && scene->kind != SCENE_OBJ) return;
    for (const auto& m : scene->materials) {
        if (!m->map_file || m->map_bytes) continue;
        std::string picture;
        if (scene_join_name(scene_folder_of(file), *m->map_file, picture) && !data_file_exists(picture.c_str()))
            report(where(s), "picture '" + picture + "' of scene '" + file + "' not found" + string_no);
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
                report(where(s), "formula '" + ref.text + "' does not compile" + string_no + ": " + e);
            continue;
        }
        if (!section_ref_is_file(ref.kind)) continue;
        std::string text;
        const size_t limit = file_size_max(ref.kind);
        const DataFileStatus read = data_file_load(ref.text.c_str(), text, limit);
        if (read != DATA_FILE_OK) {
            report(where(s), std::string(section_ref_kind_name(ref.kind)) + " '" + ref.text + "' " +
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

std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char code[8];
            snprintf(code, sizeof code, "\\u%04x", c);
            out += code;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {  // bytes above 127 as Latin-1
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out + "\"";
}

// Single-precision values as the engine holds them: nine digits give the
// float back exactly.
std::string json_float(float v) {
    char text[32];
    snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    return text;
}

void print_json(int scripts, const std::vector<const Section*>& sections) {
    printf("{\"problems\": [");
    for (size_t i = 0; i < problems.size(); i++) printf("%s%s", i ? ", " : "", json_string(problems[i]).c_str());
    printf("],\n \"scripts\": %d, \"sections\": %d,\n \"config\": {", scripts, static_cast<int>(sections.size()));
    for (int i = 0; i < CONFIG_KEY_COUNT; i++) {
        const ConfigKey& k = config_keys[i];
        std::string value;
        if (k.type == CONFIG_INT) value = std::to_string(*static_cast<const int*>(k.variable));
        else if (k.type == CONFIG_FLOAT) value = json_float(*static_cast<const float*>(k.variable));
        else value = json_string(*static_cast<const std::string*>(k.variable));
        printf("%s%s: %s", i ? ", " : "", json_string(k.name).c_str(), value.c_str());
    }
    printf("},\n \"sounds\": [");
    bool first = true;
    for (auto it = sections.rbegin(); it != sections.rend(); ++it) {
        const Section& s = **it;
        if (s.type != SECTION_SOUND) continue;
        const std::string file = s.string_count > 0 ? s.strings[0] : std::string();
        printf("%s{\"file\": %s, \"start\": %s, \"end\": %s, \"script\": %s, \"line\": %d, \"found\": %s}",
               first ? "" : ", ", s.string_count > 0 ? json_string(file).c_str() : "null", json_float(s.start).c_str(),
               json_float(s.end).c_str(), json_string(s.script_file).c_str(), s.script_line,
               s.string_count > 0 && data_file_exists(file.c_str()) ? "true" : "false");
        first = false;
    }
    printf("]}\n");
}

int write_data_file(const char* name) {
    std::string bytes;
    if (!data_file_read(name, bytes)) {
        fprintf(stderr, "vantor-check: data file '%s' not found\n", name);
        return 1;
    }
    if (fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || fflush(stdout) != 0) {
        fprintf(stderr, "vantor-check: cannot write '%s' to standard output\n", name);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* folder = nullptr;
    bool json = false;
    const char* data_file = nullptr;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!options || a[0] != '-' || a[1] == '\0') {
            if (folder) return usage_error("more than one production folder:", a);
            folder = a;
        } else if (!strcmp(a, "--")) {
            options = false;
        } else if (!strcmp(a, "-h") || !strcmp(a, "--help")) {
            fputs(USAGE, stdout);
            return 0;
        } else if (!strcmp(a, "--version")) {
            vantor_version_print("vantor-check");
            return 0;
        } else if (!strcmp(a, "--json")) {
            json = true;
        } else if (!strcmp(a, "--data-file")) {
            if (i + 1 >= argc) return usage_error("--data-file needs a file name", nullptr);
            data_file = argv[++i];
        } else {
            return usage_error("unknown option", a);
        }
    }
    if (!folder) return usage_error("no production folder given", nullptr);
    if (json && data_file) return usage_error("--json and --data-file do not go together", nullptr);
    if (chdir(folder) != 0) {
        fprintf(stderr, "vantor-check: cannot enter the production folder '%s'\n", folder);
        return 2;
    }
    if (data_file) return write_data_file(data_file);
    LogSinks sinks;
    sinks.write = capture;
    sinks.fatal = [] {};
    sinks.shutdown = [] {};
    log_set_sinks(sinks);

    int scripts = 0;
    script_discover_each(
        ".",
        [](const char* path, void* count) {
            ++*static_cast<int*>(count);
            parse_script(path, nullptr);
        },
        &scripts);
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
    if (scripts == 0) {
        report(folder, "no script (*.dsq) found");
    } else if (!has_loading) {
        report(folder, "no loading section: the engine stops with \"Loading section not found\"");
    }
    for (const std::string& e : take_errors()) report(folder, e);

    if (json) {
        cfg.debug = script_debug;
        print_json(scripts, sections);
        return problems.empty() ? 0 : 1;
    }

    for (const std::string& p : problems) printf("%s\n", p.c_str());
    if (problems.empty()) {
        printf("vantor-check: %d script%s, %d section%s, no problem found\n", scripts, scripts == 1 ? "" : "s",
               static_cast<int>(sections.size()), sections.size() == 1 ? "" : "s");
        return 0;
    }
    printf("vantor-check: %d problem%s found\n", static_cast<int>(problems.size()), problems.size() == 1 ? "" : "s");
    section_list_clear();
    return 1;
}
