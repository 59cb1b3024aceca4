// GLSL program bookkeeping that needs no GL: the slot table with its sharing
// rule, and the reading of a shader binding's uniform declarations.
//
// Pure: no SDL, GL or engine state; nothing here logs. The GL side
// (shaders.h) reports what these functions return.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ===========================================================================
// Shader slots
// ===========================================================================

constexpr int SHADER_SLOT_MAX = 256;
// Largest shader source file read; bigger files are refused before compiling.
constexpr long SHADER_SOURCE_MAX = 1L << 20;

// One loaded vertex/fragment pair, kept until the engine exits. GL handles are
// -1 until created.
struct ShaderSlot {
    std::string vertex_file, fragment_file;      // as written in the script
    std::string vertex_source, fragment_source;  // whole files
    int vertex_length = 0, fragment_length = 0;  // bytes, passed to GL as source lengths
    int64_t program = -1;
    int64_t vertex_shader = -1, fragment_shader = -1;
    bool linked = false;  // the program linked; only then is it made current
    // The sections whose load hooks took or shared the slot; a slot taken
    // with no owner set is the engine's (`pinned`) and is never freed.
    std::vector<const void*> owners;
    bool pinned = false;
};

struct ShaderSlots {
    ShaderSlot* slots[SHADER_SLOT_MAX] = {};
    int count = 0;
};
extern ShaderSlots shader_slots;

// A new zeroed slot, the lowest free one (slots freed by shader_slot_remove
// come back); -1 when all SHADER_SLOT_MAX are used.
int shader_slot_add(ShaderSlots& table);
// Deletes the slot's record; its number is handed out again. The caller
// releases its GL objects first.
void shader_slot_remove(ShaderSlots& table, int slot);
// The first slot whose two file names equal the given ones ignoring case, or -1.
int shader_slot_find(const ShaderSlots& table, const char* vertex_file, const char* fragment_file);
// The slot's record, or null for a number that is not a used slot.
ShaderSlot* shader_slot_get(const ShaderSlots& table, int slot);

// ===========================================================================
// Uniform declarations: "type name value"
// ===========================================================================

constexpr int MAX_SHADER_VARS = 128;    // entries of each kind
constexpr int SHADER_NAME_MAX = 127;    // characters of a type or uniform name
constexpr int SHADER_VALUE_MAX = 511;   // characters of a formula or file name
constexpr int SHADER_RTT_MAX = 9;       // highest render-to-texture buffer number

enum ShaderDeclKind {
    SHADER_DECL_FLOAT = 0,
    SHADER_DECL_VEC3 = 1,
    SHADER_DECL_VEC4 = 2,
    SHADER_DECL_SAMPLER2D = 3,
    SHADER_DECL_KIND_COUNT = 4,
    SHADER_DECL_OTHER = -1,  // any other type word: ignored
};

enum ShaderDeclStatus {
    SHADER_DECL_OK = 0,
    SHADER_DECL_TOO_FEW_WORDS = 1,   // fewer than three blank-separated words
    SHADER_DECL_NAME_TOO_LONG = 2,   // name over SHADER_NAME_MAX characters
    SHADER_DECL_VALUE_TOO_LONG = 3,  // value over SHADER_VALUE_MAX characters
};

struct ShaderDecl {
    std::string type, name, value;  // the first three words; missing ones are empty
    ShaderDeclKind kind = SHADER_DECL_OTHER;
    ShaderDeclStatus status = SHADER_DECL_OK;
};

// Splits a declaration into its first three words (separated by any white
// space, later words ignored) and classifies the type word exactly
// (case-sensitive). A type over SHADER_NAME_MAX characters is of no known kind.
ShaderDecl shader_decl_parse(const char* text);
ShaderDeclKind shader_decl_kind(const std::string& type);
// Name of a kind as messages show it: "vfloat", "vec3", "vec4", "sampler2D".
const char* shader_decl_kind_label(ShaderDeclKind kind);

enum { SHADER_SAMPLER_FILE = -2, SHADER_SAMPLER_BAD_RTT = -1 };
// A sampler value: SHADER_SAMPLER_FILE when it does not begin with "rtt" (an
// image file); the buffer number 0..9 from the one character after "rtt"
// ("rtt12" is buffer 1); SHADER_SAMPLER_BAD_RTT when that character is not a digit.
int shader_sampler_buffer(const char* value);

// Hands out the next entry index of a kind whose `count` entries are taken:
// the index, counting it, or -1 (count unchanged) once index 127 would be
// reached, so no entry at or beyond the last one of the array is ever used.
int shader_entry_claim(int& count);
