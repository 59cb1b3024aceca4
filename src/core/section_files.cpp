// The table of what each section type's strings name.
#include "core/section_files.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

namespace {

// Strings [first, first + count) of `strings` joined, or false when missing.
bool joined(const std::string* strings, int string_count, int first, int count, std::string& out) {
    if (first + count > string_count) return false;
    out.clear();
    for (int i = first; i < first + count; i++) out += strings[i];
    return true;
}

// "rtt" followed by a digit names a render-to-texture buffer, not a file.
bool is_buffer_name(const std::string& text) {
    return text.size() == 4 && strncmp(text.c_str(), "rtt", 3) == 0 && text[3] >= '0' && text[3] <= '9';
}

struct Refs {
    const std::string* strings;
    int count;
    int offset;  // index of strings[0] in the section (efxRepeat: 1)
    std::vector<SectionRef>* out;

    void file(SectionRefKind kind, int i) {
        if (i < count) out->push_back({kind, strings[i], offset + i});
    }
    void files(SectionRefKind kind, int first, int n) {
        std::string text;
        if (joined(strings, count, first, n, text)) out->push_back({kind, text, offset + first});
    }
};

// A shader binding's uniform declarations: "TYPE NAME VALUE"; float and vec
// values are formulas, a sampler2D value is a buffer or a picture file.
void uniform_refs(Refs& r, int first) {
    for (int i = first; i < r.count; i++) {
        char type[256] = "", name[256] = "", value[256] = "";
        if (sscanf(r.strings[i].c_str(), "%255s %255s %255s", type, name, value) != 3) continue;
        if (strcmp(type, "sampler2D") == 0) {
            if (!is_buffer_name(value)) r.out->push_back({REF_PICTURE, value, r.offset + i});
        } else if (strcmp(type, "float") == 0 || strcmp(type, "vec3") == 0 || strcmp(type, "vec4") == 0) {
            r.out->push_back({REF_FORMULA, value, r.offset + i});
        }
    }
}

void type_refs(const char* type, const float* params, int param_count, Refs& r) {
    auto is = [&](const char* name) { return strcasecmp(type, name) == 0; };
    if (is("loading") || is("paintex") || is("particleTex")) {
        r.file(REF_PICTURE, 0);
        r.file(REF_PICTURE, 1);
    } else if (is("background") || is("image2D") || is("imagePart") || is("pathway") || is("macroBox")) {
        r.file(REF_PICTURE, 0);
    } else if (is("image")) {
        // Two params with param 0 at 1: the picture is a buffer; the string is ignored.
        if (!(param_count == 2 && params[0] == 1.0f)) r.file(REF_PICTURE, 0);
    } else if (is("imageMatrix")) {
        if (!(param_count > 1 && params[1] == 1.0f)) r.file(REF_PICTURE, 0);
    } else if (is("sound")) {
        r.file(REF_MUSIC, 0);
    } else if (is("objectMorph")) {
        r.file(REF_SCENE, 0);
        r.file(REF_SCENE, 1);
        r.file(REF_LAYERS, 2);
    } else if (is("objectShader")) {
        r.files(REF_SCENE, 0, 2);
        r.file(REF_LAYERS, 2);
        if (r.count > 3 && r.strings[3] != "default") r.file(REF_SCENE, 3);
        r.files(REF_FORMULA, 4, 3);
        r.files(REF_FORMULA, 7, 3);
    } else if (is("objectShader2")) {
        r.files(REF_SCENE, 0, 2);
        r.file(REF_LAYERS, 2);
        r.files(REF_FORMULA, 3, 3);
        r.files(REF_FORMULA, 6, 3);
    } else if (is("particleMatrix2")) {
        r.file(REF_SCENE, 0);
        r.files(REF_FORMULA, 1, 1);
        r.files(REF_FORMULA, 2, 7);
    } else if (is("efxHighPassFilter")) {
        r.files(REF_FORMULA, 0, 2);
    } else if (is("efxRenderMesh2")) {
        r.files(REF_FORMULA, 0, 1);
        r.files(REF_FORMULA, 1, 1);
    } else if (is("glslshaderbind")) {
        r.file(REF_SHADER, 0);
        r.file(REF_SHADER, 1);
        uniform_refs(r, 2);
    }
}

}  // namespace

const char* section_ref_kind_name(SectionRefKind kind) {
    switch (kind) {
        case REF_PICTURE: return "picture";
        case REF_MUSIC: return "music";
        case REF_SCENE: return "scene";
        case REF_LAYERS: return "layer script";
        case REF_SHADER: return "shader";
        case REF_FORMULA: return "formula";
    }
    return "file";
}

std::vector<SectionRef> section_refs(const Section& s) {
    std::vector<SectionRef> out;
    const int count = s.string_count < SECTION_MAX_STRINGS ? s.string_count : SECTION_MAX_STRINGS;
    const int params = s.param_count < SECTION_MAX_PARAMS ? s.param_count : SECTION_MAX_PARAMS;
    const char* type = section_type_name(&s);
    Refs r{s.strings, count, 0, &out};
    if (strcasecmp(type, "efxRepeat") == 0) {
        // String 0 is the wrapped type; its strings follow, and its params
        // follow the three of the repeat.
        if (count < 1) return out;
        Refs wrapped{s.strings + 1, count - 1, 1, &out};
        const int wrapped_params = params > 3 ? params - 3 : 0;
        type_refs(s.strings[0].c_str(), s.params + 3, wrapped_params, wrapped);
        return out;
    }
    type_refs(type, s.params, params, r);
    return out;
}
