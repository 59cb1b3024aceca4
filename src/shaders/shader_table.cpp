// Shader slot table and uniform declaration reading (no GL).
#include "shaders/shader_table.h"

#include <strings.h>

#include <cctype>
#include <cstring>

// slots[0..count-1] may hold null gaps; every entry at or past count is null.
ShaderSlots shader_slots;

int shader_slot_add(ShaderSlots& table) {
    int slot = 0;
    while (slot < table.count && table.slots[slot]) slot++;
    if (slot >= SHADER_SLOT_MAX) return -1;
    // Only a slot taken at the end grows count.
    if (slot == table.count) table.count++;
    table.slots[slot] = new ShaderSlot();
    return slot;
}

void shader_slot_remove(ShaderSlots& table, int slot) {
    if (slot < 0 || slot >= table.count || !table.slots[slot]) return;
    delete table.slots[slot];
    table.slots[slot] = nullptr;
    while (table.count > 0 && !table.slots[table.count - 1]) table.count--;
}

int shader_slot_find(const ShaderSlots& table, const char* vertex_file, const char* fragment_file) {
    if (!vertex_file || !fragment_file) return -1;
    for (int i = 0; i < table.count; ++i) {
        const ShaderSlot* s = table.slots[i];
        // Both names compare case-insensitively, and the lowest matching slot wins.
        if (s && strcasecmp(s->vertex_file.c_str(), vertex_file) == 0 &&
            strcasecmp(s->fragment_file.c_str(), fragment_file) == 0) {
            return i;
        }
    }
    return -1;
}

ShaderSlot* shader_slot_get(const ShaderSlots& table, int slot) {
    // An in-range number may be a freed gap, which also gives null.
    if (slot < 0 || slot >= table.count) return nullptr;
    return table.slots[slot];
}

ShaderDeclKind shader_decl_kind(const std::string& type) {
    if (type == "float") return SHADER_DECL_FLOAT;
    if (type == "vec3") return SHADER_DECL_VEC3;
    if (type == "vec4") return SHADER_DECL_VEC4;
    if (type == "sampler2D") return SHADER_DECL_SAMPLER2D;
    return SHADER_DECL_OTHER;
}

const char* shader_decl_kind_label(ShaderDeclKind kind) {
    switch (kind) {
        case SHADER_DECL_FLOAT: return "vfloat";
        case SHADER_DECL_VEC3: return "vec3";
        case SHADER_DECL_VEC4: return "vec4";
        case SHADER_DECL_SAMPLER2D: return "sampler2D";
        default: return "unknown";
    }
}

ShaderDecl shader_decl_parse(const char* text) {
    ShaderDecl d;
    // Words fill type, name and value in that order; a fourth word is never read.
    std::string* words[3] = {&d.type, &d.name, &d.value};
    int found = 0;
    const char* p = text ? text : "";
    while (found < 3) {
        while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
        if (!*p) break;
        const char* start = p;
        while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
        words[found++]->assign(start, static_cast<size_t>(p - start));
    }
    // An over-long type becomes OTHER before lookup, so the caller skips it with no status
    // message.
    d.kind = d.type.size() > static_cast<size_t>(SHADER_NAME_MAX) ? SHADER_DECL_OTHER : shader_decl_kind(d.type);
    // Only the first failing check sets the status, in this order.
    if (found < 3) d.status = SHADER_DECL_TOO_FEW_WORDS;
    else if (d.name.size() > static_cast<size_t>(SHADER_NAME_MAX)) d.status = SHADER_DECL_NAME_TOO_LONG;
    else if (d.value.size() > static_cast<size_t>(SHADER_VALUE_MAX)) d.status = SHADER_DECL_VALUE_TOO_LONG;
    return d;
}

int shader_sampler_buffer(const char* value) {
    if (!value || std::strncmp(value, "rtt", 3) != 0) return SHADER_SAMPLER_FILE;
    const char c = value[3];
    // '0' + SHADER_RTT_MAX is '9', so exactly one digit is read. "rtt" alone yields the
    // terminator, which is bad. Example: "rtt3x" → 3.
    if (c < '0' || c > '0' + SHADER_RTT_MAX) return SHADER_SAMPLER_BAD_RTT;
    return c - '0';
}

int shader_entry_claim(int& count) {
    if (count < 0) count = 0;
    // With MAX_SHADER_VARS 128, indexes 0..126 are handed out; at count 127 it returns -1. A
    // negative count is first treated as 0.
    if (count >= MAX_SHADER_VARS - 1) return -1;
    return count++;
}
