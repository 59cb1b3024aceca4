// glslshaderbind: makes a vertex/fragment program current and sets its
// uniforms every frame (float, vec3 and vec4 from formulas, sampler2D from a
// render-to-texture buffer or a picture). glslshaderunbind returns to the
// fixed-function pipeline.
//
// Strings: 0 the vertex shader file, 1 the fragment shader file, then one
// declaration "type name value" each. Params and splines: none.
#include <GL/glew.h>

#include <memory>

#include "expr/expr.h"
#include "gfx/gfx.h"
#include "shaders/shaders.h"

namespace {

// One float, vec3 or vec4 uniform whose formula is evaluated every frame, after which v1..v4 are
// read from the holder.
struct UniformEntry {
    std::string name;
    int location = -1;
    std::string text;            // the formula
    // Found once at declaration so each frame reads without lookup. They stay null when the holder
    // has no variable list, and then 0 is sent.
    double* values[4] = {};      // v1..v4 in the holder's variables
    bool compiled = false;       // the formula parsed; otherwise it is never evaluated
    ExpressionHolder holder;
};

struct SamplerEntry {
    std::string name;
    int location = -1;  // -1: skipped every frame
    // A render-to-texture buffer's texture or a loaded picture's; -1 when none.
    int texture = -1;
};

// Made by the load hook and read by the exec hook of the same section.
struct ShaderBindState : TypeState {
    int slot = -1;
    // float, vec3, vec4; entries are created as declarations claim them
    std::unique_ptr<UniformEntry> uniforms[3][MAX_SHADER_VARS];
    // Indexed by ShaderDeclKind: 0 float, 1 vec3, 2 vec4, the only kinds declare_uniform receives.
    int uniform_count[3] = {};
    SamplerEntry samplers[MAX_SHADER_VARS];
    int sampler_count = 0;
};

const char* const VALUE_NAMES[4] = {"v1", "v2", "v3", "v4"};

void declare_uniform(ShaderBindState& st, ShaderDeclKind kind, const ShaderDecl& d) {
    // A full kind reports and drops the declaration with its counter unchanged.
    const int index = shader_entry_claim(st.uniform_count[kind]);
    if (index < 0) {
        section_error(
            "Too many variables! MAX_SHADER_VARS reached!! you need to recompile the engine or use less "
            "variables!");
        return;
    }
    st.uniforms[kind][index].reset(new UniformEntry());
    UniformEntry& e = *st.uniforms[kind][index];
    e.name = d.name;
    e.text = d.value;
    // Looked up at once; a name the program lacks leaves -1, which makes exec skip the entry.
    e.location = glslshad_uniform(st.slot, e.name.c_str());
    e.holder.text = e.text;
    // An entry whose formula fails to parse is kept; exec sends v1..v4 as they stand without
    // evaluating.
    e.compiled = expression_compile(&e.holder) == EXPR_OK;
    // v1..v4 start at 0 and keep their last value when a formula leaves them unset.
    for (int k = 0; k < 4 && e.holder.variables; ++k) {
        double* value = nullptr;
        // A value the formula never names is created at 0, so every lane has a slot to read.
        if (valuelist_slot(e.holder.variables, VALUE_NAMES[k], &value) != EXPR_OK) {
            valuelist_set(e.holder.variables, VALUE_NAMES[k], 0.0);
            valuelist_slot(e.holder.variables, VALUE_NAMES[k], &value);
        }
        e.values[k] = value;
    }
}

void declare_sampler(ShaderBindState& st, const ShaderDecl& d) {
    const int index = shader_entry_claim(st.sampler_count);
    if (index < 0) {
        section_error(
            "Too many variables! MAX_SHADER_VARS reached!! you need to recompile the engine or use less "
            "variables!");
        return;
    }
    SamplerEntry& e = st.samplers[index];
    e.name = d.name;
    const int buffer = shader_sampler_buffer(d.value.c_str());
    // The claimed entry stays with location -1, so the index still counts and its texture unit
    // stays unused.
    if (buffer == SHADER_SAMPLER_BAD_RTT) {
        section_error("Buffer not correct, it should be 'rttX', where X=>0 and X<=%d, you choosed: %s", SHADER_RTT_MAX,
                      d.value.c_str());
        return;  // no texture: the entry stays without location
    }
    if (buffer >= 0) {
        e.texture = rtt_buffers[buffer];
    } else {
        // Any other value is a picture file, uploaded with linear filtering; a failed load leaves
        // location -1.
        e.texture = tex_load(d.value.c_str(), 1);
        if (e.texture < 0) return;
        tex_set_flags(e.texture, TEX_LINEAR);
        tex_upload(e.texture, 1);
    }
    if (e.texture >= 0) e.location = glslshad_uniform(st.slot, e.name.c_str());
}

void set_uniform(ShaderDeclKind kind, UniformEntry& e) {
    static const char* const what[3] = {
        "glslshaderbind: [vfloat] ",
        "glslshaderbind: [vec3] ",
        "glslshaderbind: [vec4] ",
    };
    if (e.compiled) {
        expression_set_engine_vars(&e.holder);
        expression_eval(&e.holder, what[kind]);
    }
    float v[4];
    // A float sends only v1 and a vec3 only v1..v3.
    for (int k = 0; k < 4; ++k) v[k] = e.values[k] ? static_cast<float>(*e.values[k]) : 0.0f;
    switch (kind) {
        case SHADER_DECL_FLOAT: glUniform1fARB(e.location, v[0]); break;
        case SHADER_DECL_VEC3: glUniform3fARB(e.location, v[0], v[1], v[2]); break;
        // default covers vec4, the only other kind exec passes.
        default: glUniform4fARB(e.location, v[0], v[1], v[2], v[3]); break;
    }
}

}  // namespace

static void glslshaderbind_load() {
    if (!gl_caps.has_shaders) return;
    Section& s = *current_section;
    // The state exists before the string check, so a section with too few strings or a failed load
    // keeps slot -1, and exec does nothing.
    ShaderBindState* st = section_state_make<ShaderBindState>();
    if (s.string_count < 2) return;
    st->slot = glslshad_load(s.strings[0].c_str(), s.strings[1].c_str());
    if (st->slot < 0) return;  // reported; the section binds nothing
    // Compiled and linked once at load; the location lookups below need the linked program.
    glslshad_upload(st->slot);
    glslshad_use(st->slot);
    for (int i = 2; i < s.string_count && i < SECTION_MAX_STRINGS; ++i) {
        const ShaderDecl d = shader_decl_parse(s.strings[i].c_str());
        log_trace("glslshaderbind: string_type [%s], string_name [%s], string_value [%s]", d.type.c_str(),
                  d.name.c_str(), d.value.c_str());
        // Unknown type words are skipped before the status check, so they never report, even with
        // too few words.
        if (d.kind == SHADER_DECL_OTHER) continue;
        switch (d.status) {
            case SHADER_DECL_TOO_FEW_WORDS:
                section_error("glslshaderbind: declaration '%s' needs three words: type, name and value",
                              s.strings[i].c_str());
                continue;
            case SHADER_DECL_NAME_TOO_LONG:
                section_error("glslshaderbind: uniform name longer than %d characters: %.*s...", SHADER_NAME_MAX,
                              SHADER_NAME_MAX, d.name.c_str());
                continue;
            case SHADER_DECL_VALUE_TOO_LONG:
                section_error("glslshaderbind: value of uniform [%s] longer than %d characters", d.name.c_str(),
                              SHADER_VALUE_MAX);
                continue;
            default: break;
        }
        if (d.kind == SHADER_DECL_SAMPLER2D) declare_sampler(*st, d);
        else declare_uniform(*st, d.kind, d);
    }
    // The program was switched away from without glslshad_use, so the cache is reset to match
    // program 0.
    glslshad_forget_current();
    glUseProgramObjectARB(0);
}

static void glslshaderbind_exec() {
    if (!gl_caps.has_shaders) return;
    ShaderBindState* st = section_state<ShaderBindState>();
    // No state, or a slot that failed to load: nothing is bound.
    if (!st || st->slot < 0) return;
    glslshad_use(st->slot);
    for (int kind = SHADER_DECL_FLOAT; kind <= SHADER_DECL_VEC4; ++kind) {
        for (int i = 0; i < st->uniform_count[kind]; ++i) {
            UniformEntry* e = st->uniforms[kind][i].get();
            if (e && e->location >= 0) set_uniform(static_cast<ShaderDeclKind>(kind), *e);
        }
    }
    // From the last sampler to the first, so that unit 0 is active afterwards.
    // The bind cache knows one binding only: it is forgotten before each unit.
    for (int k = st->sampler_count - 1; k >= 0; --k) {
        const SamplerEntry& e = st->samplers[k];
        if (e.location < 0) continue;
        // A sampler's index is its texture unit. Example: samplers 0 and 2 usable, 1 skipped →
        // units 2 then 0 get textures.
        glActiveTextureARB(GL_TEXTURE0_ARB + k);
        tex_reset_binding();
        tex_bind(e.texture);
        // Points the sampler uniform at the unit just bound.
        glUniform1iARB(e.location, k);
    }
    glActiveTextureARB(GL_TEXTURE0_ARB);
    tex_reset_binding();
}

// Returns to the fixed-function pipeline and resets the cache to match.
static void glslshaderunbind_exec() {
    if (!gl_caps.has_shaders) return;
    glslshad_forget_current();
    glUseProgramObjectARB(0);
}

SECTION_TYPE(39, glslshaderbind, LEAVES_PROGRAM,
             SECTION_HOOKS(nullptr, glslshaderbind_load, nullptr, glslshaderbind_exec, nullptr),
             SECTION_SHAPE({needs(SHAPE_STRINGS, 2, SHAPE_ANY, "At least 2 strings are needed: vertex and fragment shader files")},
                           {string_names(REF_SHADER, 0), string_names(REF_SHADER, 1), string_names(REF_UNIFORM, 2)}));

// No load hook: unbinding keeps no state.
SECTION_TYPE(40, glslshaderunbind, LEAVES_PROGRAM,
             SECTION_HOOKS(nullptr, nullptr, nullptr, glslshaderunbind_exec, nullptr),
             SECTION_SHAPE());
