// GLSL shaders: the shader manager (compiled vertex/fragment pairs kept in
// slots for the whole run) and the glslshaderbind / glslshaderunbind section
// types that make a program current and feed its uniforms.
//
// Main thread only (the GL context's thread). Every function does nothing
// useful without GLSL support (gl_caps.has_shaders); the section hooks then
// do nothing at all.
#pragma once

#include "core/section.h"
#include "shaders/shader_table.h"

// A new zeroed slot; with all 256 used: log_error "glslshad_init: Too many
// GLSL shaders (limited to 256)" and -1.
int glslshad_init();
// Reads both files through the data folder (plain or archive) into a new
// slot. While loading, a slot already holding the same two names (ignoring
// case) is returned instead. -1 (logged) when a file cannot be read or is
// larger than SHADER_SOURCE_MAX.
int glslshad_load(const char* vertex_file, const char* fragment_file);
// The owner recorded for the slots glslshad_load hands out or shares from
// now on (a section, around its load hook); null: the engine's own, never
// freed. Returns the owner it replaces.
const void* glslshad_owner_set(const void* owner);
// Drops `owner` from every slot; a slot left with no owner (and not the
// engine's) is freed with its GL objects. Returns the number freed.
int glslshad_release_owner(const void* owner);
// Compiles both shaders and links the program (replacing what the slot held);
// compile and link failures print the driver's log. Nothing for slot -1.
void glslshad_upload(int slot);
// Makes the slot's program current unless it already is; a slot without a
// linked program makes the fixed-function pipeline current.
void glslshad_use(int slot);
// Forgets which program is current: the next glslshad_use issues the call.
void glslshad_forget_current();
// Location of a uniform; -1 without slot or linked program, and -1 with
// log_error "GLSL: UNIFORM variable [...] not found in shaders! ..." when the
// program has no such active uniform.
int glslshad_uniform(int slot, const char* name);
