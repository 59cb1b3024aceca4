// vantor-expr: compiles one formula the way a section does (built-in functions,
// default constants, spaces removed), sets the given variables, evaluates it
// once and prints the code, the value and the requested variables.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "expr/expr.h"
#include "vantor_version.h"

namespace {

const char* const USAGE =
    "usage: vantor-expr [-s NAME=VALUE]... [-p NAME]... TEXT\n"
    "       vantor-expr -h | --help | --version\n"
    "\n"
    "Compiles the formula TEXT as a section would (built-in functions, default\n"
    "constants, spaces removed), sets each -s variable, evaluates it once and prints:\n"
    "  code N      the compile code, or the evaluation code when compiling succeeded\n"
    "  result V    the formula's value, when N is 0\n"
    "  NAME V      one line per -p, in order; 'NAME absent' when no such variable\n"
    "Values print with %.17g. Engine variables (t, tend, beat, fps, vpWidth,\n"
    "vpHeight, rttWidth, rttHeight) are not set: give them with -s, e.g. -s t=2.5.\n"
    "A parse error is explained on standard error with its place in TEXT marked,\n"
    "an evaluation error with its meaning. Exit status 0 when N is 0, 1 otherwise,\n"
    "2 for a wrong command line. '--' ends the options (for a TEXT starting '-x' or\n"
    "'--').\n"
    "\n"
    "example: vantor-expr -s t=5 -s tend=10 -p red 'red = 1 - t / tend;'\n";

// A command-line mistake: one line, and where to read more.
int usage_error(const char* message, const char* arg) {
    if (arg) {
        fprintf(stderr, "vantor-expr: %s '%s'; see vantor-expr -h\n", message, arg);
    } else {
        fprintf(stderr, "vantor-expr: %s; see vantor-expr -h\n", message);
    }
    return 2;
}

// Messages of the compile steps before the parse (lists that could not be
// made); a parse error is explained by explain_parse_error instead.
std::vector<std::string> compile_messages;
void report(const char* message) { compile_messages.emplace_back(message); }

// The offset in `text` of the character at `offset` once spaces are removed
// (compiling removes them); past the last one: just after it.
size_t text_offset(const std::string& text, int offset) {
    size_t after_last = 0;
    int seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') continue;
        if (seen++ == offset) return i;
        after_last = i + 1;
    }
    return after_last;
}

// "parse error N: meaning at character C", the text, and a caret under C.
void explain_parse_error(const std::string& text, int code, int offset) {
    fprintf(stderr, "vantor-expr: parse error %d: %s", code, expr_code_text(code));
    if (offset < 0) {
        fputc('\n', stderr);
        return;
    }
    const size_t at = text_offset(text, offset);
    fprintf(stderr, " at character %zu\n", at + 1);
    std::string shown = text;
    for (char& c : shown)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    fprintf(stderr, "  %s\n  %s^\n", shown.c_str(), std::string(at, ' ').c_str());
}

// "--word" or "-x": an option, never a formula; a formula that starts so
// follows "--".
bool looks_like_option(const char* a) {
    if (a[0] != '-') return false;
    if (a[1] == '-') return a[2] != 0;
    return isalpha(static_cast<unsigned char>(a[1])) && a[2] == 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::pair<std::string, double>> sets;
    std::vector<std::string> prints;
    const char* text = nullptr;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (options && (!strcmp(a, "-h") || !strcmp(a, "--help"))) {
            fputs(USAGE, stdout);
            return 0;
        }
        if (options && !strcmp(a, "--version")) {
            vantor_version_print("vantor-expr");
            return 0;
        }
        if (options && !strcmp(a, "--")) {
            options = false;
        } else if (options && (!strcmp(a, "-s") || !strcmp(a, "-p"))) {
            if (i + 1 >= argc) return usage_error("missing argument after", a);
            const char* v = argv[++i];
            if (a[1] == 'p') {
                prints.emplace_back(v);
                continue;
            }
            const char* eq = strchr(v, '=');
            if (!eq || eq == v) return usage_error("expected NAME=VALUE, got", v);
            char* end = nullptr;
            errno = 0;
            double value = strtod(eq + 1, &end);
            if (eq[1] == 0 || *end != 0 || errno == ERANGE) return usage_error("bad value in", v);
            sets.emplace_back(std::string(v, eq - v), value);
        } else if (options && looks_like_option(a)) {
            return usage_error("unknown option", a);
        } else if (!text) {
            text = a;
        } else {
            return usage_error("more than one formula text:", a);
        }
    }
    if (!text) return usage_error("no formula text given", nullptr);

    ExpressionHolder holder;
    holder.text = text;
    int code = expr_holder_compile(&holder, report);
    const bool parsed = code == EXPR_OK;
    if (!parsed) {
        if (holder.functions && holder.variables && holder.constants) {
            explain_parse_error(text, code, holder.error_offset);
        } else {
            for (const std::string& m : compile_messages) fprintf(stderr, "vantor-expr: %s", m.c_str());
        }
    }
    if (holder.variables) {
        for (const auto& [name, value] : sets) {
            if (valuelist_set(holder.variables, name.c_str(), value) != EXPR_OK)
                return usage_error("not a valid variable name:", name.c_str());
        }
    }
    if (parsed) {
        code = expr_holder_eval(&holder);
        if (code != EXPR_OK) fprintf(stderr, "vantor-expr: evaluation error %d: %s\n", code, expr_code_text(code));
    }

    printf("code %d\n", code);
    if (code == EXPR_OK) printf("result %.17g\n", holder.result);
    for (const std::string& name : prints) {
        double value = 0.0;
        if (holder.variables && valuelist_get(holder.variables, name.c_str(), &value) == EXPR_OK) {
            printf("%s %.17g\n", name.c_str(), value);
        } else {
            printf("%s absent\n", name.c_str());
        }
    }
    return code == EXPR_OK ? 0 : 1;
}
