// The layer-script parser: lines, keywords and their values.
#include "scene3d/layer_script.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

namespace {

const char* const MODE_NAMES[RENDER_MODE_COUNT] = {
    "",     "vertexes", "wireframe",   "color", "flat",    "shaded", "normals",
    "texture", "environment", "cell", "outline", "bump", "glsl",
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_line_end(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// Cursor over the script text.
struct Reader {
    const char* text;
    size_t length;
    size_t pos = 0;
};

// The next line piece: at most LAYER_LINE_MAX characters, ending after the
// first CR or LF. Returns false at the end of the text. Like a C string, the
// piece ends at a zero byte (the bytes after it are still consumed).
bool read_piece(Reader& r, std::string& piece) {
    if (r.pos >= r.length) return false;
    const size_t start = r.pos;
    while (r.pos < r.length && r.pos - start < LAYER_LINE_MAX) {
        const char c = r.text[r.pos++];
        if (c == '\n' || c == '\r') break;
    }
    piece.assign(r.text + start, r.pos - start);
    const size_t zero = piece.find('\0');
    if (zero != std::string::npos) piece.resize(zero);
    return true;
}

// Splits "  keyword  value...": the keyword runs to the next blank, tab or the
// end of the line; the value starts after the blanks and tabs that follow and
// runs to the end of the line (trailing blanks kept, CR and LF not).
void split(const std::string& line, std::string& keyword, std::string& value) {
    size_t i = 0;
    while (i < line.size() && is_blank(line[i])) ++i;
    const size_t k = i;
    while (i < line.size() && !is_blank(line[i]) && !is_line_end(line[i])) ++i;
    keyword.assign(line, k, i - k);
    while (i < line.size() && is_blank(line[i])) ++i;
    const size_t v = i;
    while (i < line.size() && !is_line_end(line[i])) ++i;
    value.assign(line, v, i - v);
}

// Reads the next word (a run of characters other than blanks and tabs) of
// `s` from `pos`. False when there is none.
bool next_word(const std::string& s, size_t& pos, std::string& word) {
    while (pos < s.size() && (is_blank(s[pos]) || s[pos] == '\n' || s[pos] == '\r')) ++pos;
    const size_t start = pos;
    while (pos < s.size() && !is_blank(s[pos]) && s[pos] != '\n' && s[pos] != '\r') ++pos;
    word.assign(s, start, pos - start);
    return !word.empty();
}

// Reads up to `max` numbers from `s` starting at `pos`, as a sequence of "%f"
// conversions would: each after optional blanks, stopping at the first text
// that is not a number. Returns how many were read.
int scan_numbers(const std::string& s, size_t pos, float* out, int max) {
    const char* p = s.c_str() + (pos < s.size() ? pos : s.size());
    int n = 0;
    while (n < max) {
        char* end = nullptr;
        const float f = strtof(p, &end);
        if (end == p) break;
        out[n++] = f;
        p = end;
    }
    return n;
}

struct Parser {
    const LayerScriptEnv& env;
    int line = 0;
    MaterialLayer* first = nullptr;
    MaterialLayer* last = nullptr;

    void error(const char* message) { env.error(env.user, message, line); }

    void open_layer() {
        MaterialLayer* layer = new MaterialLayer();
        if (last) last->next = layer; else first = layer;
        last = layer;
    }

    void keyword_line(const std::string& text) {
        std::string keyword, value;
        split(text, keyword, value);
        MaterialLayer& l = *last;
        const char* k = keyword.c_str();
        if (strcasecmp(k, "mode") == 0) {
            const int mode = render_mode_find(value.c_str());
            if (mode < 0) error("Unknown render mode"); else l.mode = mode;
        } else if (strcasecmp(k, "blend") == 0) {
            std::string src, dst;
            size_t pos = 0;
            if (!next_word(value, pos, src) || !next_word(value, pos, dst)) {
                error("Invalid blend");
                return;
            }
            const int32_t s = env.blend_factor(env.user, src.c_str());
            const int32_t d = env.blend_factor(env.user, dst.c_str());
            if (s < 0 || d < 0) {
                error("Invalid blend factor");
                return;
            }
            l.blend_enabled = true;
            l.blend_src = s;
            l.blend_dst = d;
        } else if (strcasecmp(k, "alpha") == 0) {
            std::string name;
            size_t pos = 0;
            float refs[2] = {0, 0};
            const int n = next_word(value, pos, name) ? 1 + scan_numbers(value, pos, refs, 2) : 0;
            if (n < 2) {
                error("Invalid alpha");
                return;
            }
            const int32_t func = env.alpha_function(env.user, name.c_str());
            if (func < 0) {
                error("Invalid alpha function");
                return;
            }
            l.alpha_enabled = true;
            l.alpha_func = func;
            l.alpha_ref = refs[0];
            l.alpha_ref2 = n == 3 ? refs[1] : refs[0];
        } else if (strcasecmp(k, "color") == 0) {
            float c[4];
            if (scan_numbers(value, 0, c, 4) != 4) {
                error("Invalid color");
                return;
            }
            for (int i = 0; i < 4; ++i) l.color[i] = c[i];
        } else if (strcasecmp(k, "texture") == 0) {
            const int slot = env.texture(env.user, value.c_str());
            if (slot >= 0) l.texture = slot;
        } else if (strcasecmp(k, "cullface") == 0) {
            if (strcasecmp(value.c_str(), "front") == 0) {
                l.cull_face = LAYER_CULL_FRONT;
            } else if (strcasecmp(value.c_str(), "back") == 0) {
                l.cull_face = LAYER_CULL_BACK;
            } else {
                error("Invalid cullface");
                return;
            }
            l.cull_enabled = true;
        } else if (strcasecmp(k, "linewidth") == 0) {
            float w;
            if (scan_numbers(value, 0, &w, 1) != 1) {
                error("Invalid line width");
                return;
            }
            l.line_width = w;
        } else if (strcasecmp(k, "node") == 0) {
            l.node = value;
        } else {
            error("Unknown layer variable");
        }
    }

    void piece(const std::string& text) {
        ++line;
        const char c = text.empty() ? '\0' : text[0];
        if (c == '\n' || c == '\r' || c == ';' || c == '}') return;
        if (c == '{') {
            open_layer();
            return;
        }
        // Lines before the first layer are ignored.
        if (last) keyword_line(text);
    }
};

}  // namespace

const char* render_mode_name(int mode) {
    return mode > 0 && mode < RENDER_MODE_COUNT ? MODE_NAMES[mode] : "";
}

int render_mode_find(const char* name) {
    for (int m = 1; m < RENDER_MODE_COUNT; ++m) {
        if (strcasecmp(name, MODE_NAMES[m]) == 0) return m;
    }
    return -1;
}

MaterialLayer* layers_parse(const char* text, size_t length, const LayerScriptEnv& env) {
    Parser parser{env};
    Reader reader{text, length};
    std::string piece;
    while (read_piece(reader, piece)) parser.piece(piece);
    return parser.first;
}

void layers_free(MaterialLayer* first) {
    while (first) {
        MaterialLayer* next = first->next;
        delete first;
        first = next;
    }
}

int layers_count(const MaterialLayer* first) {
    int n = 0;
    for (; first; first = first->next) ++n;
    return n;
}
