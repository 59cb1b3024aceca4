// What a section's strings name, read from its type's shape.
#include "core/section_files.h"

#include <cstdio>
#include <cstring>

namespace {

// "rtt" followed by a digit names a render-to-texture buffer, not a file.
bool is_buffer_name(const std::string& text) {
    return text.size() == 4 && strncmp(text.c_str(), "rtt", 3) == 0 && text[3] >= '0' && text[3] <= '9';
}

// A section's strings and params as one shape reads them: efxRepeat hands the
// wrapped type its strings after the type name and its params after its own.
struct Named {
    const std::string* strings;
    int count;
    int offset;  // index of strings[0] in the section
    const float* params;
    int param_count;
    std::vector<SectionRef>* out;

    void add(SectionRefKind kind, const std::string& text, int i) const { out->push_back({kind, text, offset + i}); }
};

// A shader binding's uniform declaration "TYPE NAME VALUE": float and vec
// values are formulas, a sampler2D value a buffer or a picture file.
void uniform_ref(const Named& n, int i) {
    char type[256] = "", name[256] = "", value[256] = "";
    if (sscanf(n.strings[i].c_str(), "%255s %255s %255s", type, name, value) != 3) return;
    if (strcmp(type, "sampler2D") == 0) {
        n.add(is_buffer_name(value) ? REF_BUFFER : REF_PICTURE, value, i);
    } else if (strcmp(type, "float") == 0 || strcmp(type, "vec3") == 0 || strcmp(type, "vec4") == 0) {
        n.add(REF_FORMULA, value, i);
    }
}

bool ignored(const StringUse& use, const Named& n) {
    if (use.unless_text && n.strings[use.first] == use.unless_text) return true;
    return use.unless_param >= 0 && n.param_count >= use.unless_min && n.param_count <= use.unless_max &&
           use.unless_param < n.param_count && n.params[use.unless_param] == 1.0f;
}

void shape_refs(const SectionShape& shape, const Named& n, bool wrapped) {
    for (const StringUse& use : shape.strings) {
        if (use.kind == REF_NONE) break;
        if (use.kind == REF_UNIFORM) {
            for (int i = use.first; i < n.count; i++) uniform_ref(n, i);
            continue;
        }
        if (use.first + use.count > n.count) continue;  // counting strings is the load check's
        if (use.kind == REF_TYPE) {
            n.add(REF_TYPE, n.strings[use.first], use.first);
            const int type = section_type_find(n.strings[use.first].c_str());
            if (type < 0 || wrapped) continue;
            const int skip = use.params_before;
            const Named inner{n.strings + use.first + 1, n.count - use.first - 1, n.offset + use.first + 1,
                              n.params + skip, n.param_count > skip ? n.param_count - skip : 0, n.out};
            shape_refs(SECTION_TYPE_SHAPES[type], inner, true);
            continue;
        }
        if (ignored(use, n)) continue;
        std::string text;
        for (int i = use.first; i < use.first + use.count; i++) text += n.strings[i];
        n.add(static_cast<SectionRefKind>(use.kind), text, use.first);
    }
}

}  // namespace

const char* section_ref_kind_name(SectionRefKind kind) {
    static const char* const names[REF_KIND_COUNT] = {
        "picture", "music", "scene", "layer script", "shader", "formula",
        "render-to-texture buffer", "text", "uniform", "section type",
    };
    return kind >= 0 && kind < REF_KIND_COUNT ? names[kind] : "file";
}

bool section_ref_is_file(SectionRefKind kind) {
    return kind == REF_PICTURE || kind == REF_MUSIC || kind == REF_SCENE || kind == REF_LAYERS || kind == REF_SHADER;
}

std::vector<SectionRef> section_refs(const Section& s) {
    std::vector<SectionRef> out;
    if (s.type < 0 || s.type >= SECTION_TYPE_COUNT) return out;
    const int count = s.string_count < SECTION_MAX_STRINGS ? s.string_count : SECTION_MAX_STRINGS;
    const int params = s.param_count < SECTION_MAX_PARAMS ? s.param_count : SECTION_MAX_PARAMS;
    shape_refs(SECTION_TYPE_SHAPES[s.type], Named{s.strings, count < 0 ? 0 : count, 0, s.params, params < 0 ? 0 : params, &out},
               false);
    return out;
}
