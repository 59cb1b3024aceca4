// A glslshaderbind declaration string: split into words, classified, and the
// sampler value read as a buffer name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "shaders/shader_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ShaderDecl d = shader_decl_parse(text.c_str());
    if (d.name.size() > text.size() || d.value.size() > text.size()) __builtin_trap();
    const int buffer = shader_sampler_buffer(d.value.c_str());
    if (buffer < SHADER_SAMPLER_FILE || buffer > SHADER_RTT_MAX) __builtin_trap();
    return 0;
}
