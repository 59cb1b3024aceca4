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

#include "check/check.h"
#include "core/config.h"
#include "core/section.h"
#include "files/files.h"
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

void print_json(const std::vector<std::string>& problems, int scripts, const std::vector<const Section*>& sections) {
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
    const CheckRun run = check_production(folder);
    const int scripts = run.scripts;
    std::vector<std::string> problems;
    for (const CheckProblem& p : run.problems) problems.push_back(check_problem_text(p));
    // Sections in script order (the list holds the most recent first).
    std::vector<const Section*> sections;
    for (const Section* s = section_list; s; s = s->next) sections.push_back(s);

    if (json) {
        print_json(problems, scripts, sections);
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
