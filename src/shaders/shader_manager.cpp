// The shader manager: vertex/fragment pairs read from the data folder,
// compiled and linked into programs that live until the engine exits, and the
// current-program cache.
#include <GL/glew.h>

#include <algorithm>
#include <vector>

#include "files/files.h"
#include "gfx/gfx.h"
#include "shaders/shaders.h"

namespace {

// The program last made current through glslshad_use, or -1 when unknown. -1 never equals a value
// glslshad_use passes (0 or a program handle), so after a reset the next glslshad_use always calls
// GL.
int64_t current_program = -1;
// The owner set by glslshad_owner_set. While it is null, claim pins the slots it touches.
const void* shader_owner = nullptr;  // glslshad_owner_set

// Records who holds a slot. With no owner set, the slot becomes pinned for good. Otherwise the
// owner is added only once, so one section claiming the same shared slot twice still needs a
// single release.
void claim(ShaderSlot& s) {
    if (!shader_owner) {
        s.pinned = true;
    } else if (std::find(s.owners.begin(), s.owners.end(), shader_owner) == s.owners.end()) {
        s.owners.push_back(shader_owner);
    }
}

// Reads a whole data file of at most SHADER_SOURCE_MAX bytes.
bool read_source(const char* path, std::string& out) {
    bool too_large = false;
    // data_file_read sets too_large when the file exceeds the limit, which picks the first
    // message. Any other failure gets the generic one.
    if (data_file_read(path, out, static_cast<size_t>(SHADER_SOURCE_MAX), &too_large)) return true;
    if (too_large) {
        log_error("glslshad_load: Shader file '%s' is too large (limited to %ld bytes)", path, SHADER_SOURCE_MAX);
    } else {
        log_error("glslshad_load: Cannot read shader file '%s'", path);
    }
    return false;
}

std::string info_log(GLhandleARB object) {
    GLint length = 0;
    glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    // A length of 0 or 1 holds at most the terminating zero, so there is no text and callers log
    // nothing.
    if (length < 2) return std::string();
    // One zero-filled char beyond the reported length keeps the buffer terminated even when the
    // whole length is written.
    std::vector<GLcharARB> text(static_cast<size_t>(length) + 1, 0);
    GLsizei written = 0;
    glGetInfoLogARB(object, length, &written, text.data());
    // written is clamped to 0..length so the string never reads outside the buffer.
    if (written < 0) written = 0;
    if (written > length) written = length;
    return std::string(text.data(), static_cast<size_t>(written));
}

// The explicit byte length means the source needs no terminating zero. The handle is returned
// whether or not compiling succeeded; callers check it with object_status.
GLhandleARB compile(GLenum kind, const std::string& source, int length) {
    const GLhandleARB shader = glCreateShaderObjectARB(kind);
    const GLcharARB* text = source.data();
    const GLint len = length;
    glShaderSourceARB(shader, 1, &text, &len);
    glCompileShaderARB(shader);
    return shader;
}

// Reads one object parameter, such as compile or link status; 0 when GL writes nothing.
GLint object_status(GLhandleARB object, GLenum which) {
    GLint status = 0;
    glGetObjectParameterivARB(object, which, &status);
    return status;
}

// Releases the GL objects a slot holds before it is compiled again.
void release_objects(ShaderSlot& s) {
    if (s.program >= 0) glDeleteObjectARB(static_cast<GLhandleARB>(s.program));
    if (s.vertex_shader >= 0) glDeleteObjectARB(static_cast<GLhandleARB>(s.vertex_shader));
    if (s.fragment_shader >= 0) glDeleteObjectARB(static_cast<GLhandleARB>(s.fragment_shader));
    // If the deleted program was the cached current one, the cache is reset so it never names a
    // deleted program.
    if (s.program >= 0 && s.program == current_program) current_program = -1;
    // All handles go back to -1, so releasing the same slot again deletes nothing.
    s.program = s.vertex_shader = s.fragment_shader = -1;
    s.linked = false;
}

}  // namespace

// Sets the owner that later claims record and returns the one it replaces.
const void* glslshad_owner_set(const void* owner) {
    const void* old = shader_owner;
    shader_owner = owner;
    return old;
}

int glslshad_release_owner(const void* owner) {
    // A null owner is never recorded by claim (null means pinning), so there is nothing to find.
    if (!owner) return 0;
    int freed = 0;
    for (int i = 0; i < shader_slots.count; ++i) {
        ShaderSlot* s = shader_slots.slots[i];
        if (!s) continue;
        auto it = std::find(s->owners.begin(), s->owners.end(), owner);
        if (it == s->owners.end()) continue;
        s->owners.erase(it);
        // The slot survives while another owner still shares it or it was claimed with no owner
        // set.
        if (!s->owners.empty() || s->pinned) continue;
        // GL objects are deleted only when shaders are available, the only case in which
        // glslshad_upload creates them.
        if (gl_caps.has_shaders) release_objects(*s);
        // shader_slot_remove may lower shader_slots.count. The loop rereads it each step and so
        // stops at the new end.
        shader_slot_remove(shader_slots, i);
        freed++;
    }
    return freed;
}

int glslshad_init() {
    // The lowest free slot, or -1 with an error logged when all SHADER_SLOT_MAX are used.
    const int slot = shader_slot_add(shader_slots);
    if (slot < 0) log_error("glslshad_init: Too many GLSL shaders (limited to %d)", SHADER_SLOT_MAX);
    return slot;
}

int glslshad_load(const char* vertex_file, const char* fragment_file) {
    if (!vertex_file || !fragment_file) return -1;
    // Sharing by file names is tried only while loading. In any other state, every call reads the
    // files again and takes a new slot.
    if (play_state == PLAY_LOADING) {
        const int shared = shader_slot_find(shader_slots, vertex_file, fragment_file);
        if (shared >= 0) {
            claim(*shader_slot_get(shader_slots, shared));
            return shared;
        }
    }
    std::string vertex, fragment;
    // Both files are read before a slot is taken, so a missing or oversized file uses no slot.
    if (!read_source(vertex_file, vertex) || !read_source(fragment_file, fragment)) return -1;
    const int slot = glslshad_init();
    ShaderSlot* s = shader_slot_get(shader_slots, slot);
    // glslshad_init failed and logged; slot -1 yields no record.
    if (!s) return -1;
    claim(*s);
    s->vertex_file = vertex_file;
    s->fragment_file = fragment_file;
    // The lengths are taken before the strings are moved out of the locals.
    s->vertex_length = static_cast<int>(vertex.size());
    s->fragment_length = static_cast<int>(fragment.size());
    s->vertex_source = std::move(vertex);
    s->fragment_source = std::move(fragment);
    return slot;
}

void glslshad_upload(int slot) {
    ShaderSlot* s = shader_slot_get(shader_slots, slot);
    if (!s || !gl_caps.has_shaders) return;
    // Old objects are deleted first, so the same slot can be uploaded again.
    release_objects(*s);
    const GLhandleARB vs = compile(GL_VERTEX_SHADER_ARB, s->vertex_source, s->vertex_length);
    const GLhandleARB fs = compile(GL_FRAGMENT_SHADER_ARB, s->fragment_source, s->fragment_length);
    s->vertex_shader = vs;
    s->fragment_shader = fs;
    // Both statuses are read before acting, so when either fails the logs of both shaders are
    // reported.
    const bool vs_ok = object_status(vs, GL_OBJECT_COMPILE_STATUS_ARB) != 0;
    const bool fs_ok = object_status(fs, GL_OBJECT_COMPILE_STATUS_ARB) != 0;
    if (vs_ok && fs_ok) {
        const GLhandleARB program = glCreateProgramObjectARB();
        glAttachObjectARB(program, vs);
        glAttachObjectARB(program, fs);
        glLinkProgramARB(program);
        s->program = program;
        if (object_status(program, GL_OBJECT_LINK_STATUS_ARB)) {
            s->linked = true;
            // A freshly linked program: the cache is reset so the next glslshad_use binds it.
            current_program = -1;
        } else {
            const std::string log = info_log(program);
            if (!log.empty()) {
                log_error("GLSL: Error Linking Shaders [v:'%s'] [f: '%s'] : %s", s->vertex_file.c_str(),
                          s->fragment_file.c_str(), log.c_str());
            }
        }
        // After a link failure the program handle stays in the slot with linked false.
        // glslshad_use then selects 0, and glslshad_uniform returns -1.
        return;
    }
    // A shader failed to compile: no program is made, and both shader handles stay in the slot
    // until the next release.
    const std::string vlog = info_log(vs);
    const std::string flog = info_log(fs);
    if (!vlog.empty()) {
        log_error("glslshad_upload: Error compiling Vertex Shader '%s': %s", s->vertex_file.c_str(), vlog.c_str());
    }
    if (!flog.empty()) {
        log_error("glslshad_upload: Error compiling Fragment Shader '%s': %s", s->fragment_file.c_str(),
                  flog.c_str());
    }
}

void glslshad_use(int slot) {
    const ShaderSlot* s = shader_slot_get(shader_slots, slot);
    if (!s || !gl_caps.has_shaders) return;
    // An unlinked slot selects program 0, the fixed-function pipeline. Example: linked false and
    // current_program -1 give glUseProgramObjectARB(0) and current 0; a repeat call does nothing.
    const int64_t program = s->linked ? s->program : 0;
    if (program != current_program) {
        glUseProgramObjectARB(static_cast<GLhandleARB>(program));
        current_program = program;
    }
}

// For code that changes the current program without glslshad_use, so the next glslshad_use reaches
// GL.
void glslshad_forget_current() { current_program = -1; }

int glslshad_uniform(int slot, const char* name) {
    const ShaderSlot* s = shader_slot_get(shader_slots, slot);
    // An unusable slot returns -1 silently; only a name missing from a linked program is logged.
    if (!s || !s->linked || !gl_caps.has_shaders) return -1;
    const GLint location = glGetUniformLocationARB(static_cast<GLhandleARB>(s->program), name);
    if (location == -1) {
        log_error("GLSL: UNIFORM variable [%s] not found in shaders! Check shaders: Vert [%s] and Frag [%s]", name,
                  s->vertex_file.c_str(), s->fragment_file.c_str());
    }
    return location;
}
