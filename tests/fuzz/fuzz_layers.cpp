// Layer scripts of any bytes: the parser reports, never crashes, and every
// layer it returns holds a known mode and culling face.
#include <strings.h>

#include <cstdint>
#include <cstdlib>

#include "scene3d/layer_script.h"

namespace {

// Case-insensitive index into the five names, -1 when unknown; blend factors and alpha functions
// share it.
int32_t lookup(const char* name) {
    static const char* const names[] = {"ZERO", "ONE", "SRC_ALPHA", "GREATER", "LESS"};
    for (int i = 0; i < 5; ++i) {
        if (strcasecmp(name, names[i]) == 0) return i;
    }
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int messages = 0;
    LayerScriptEnv env;
    env.user = &messages;
    env.blend_factor = [](void*, const char* name) { return lookup(name); };
    env.alpha_function = [](void*, const char* name) { return lookup(name); };
    // Only file names starting with 'a' resolve (to 7), so both found and missing textures are
    // exercised.
    env.texture = [](void*, const char* file) { return file[0] == 'a' ? 7 : -1; };
    // Each reported error must carry text and a line from 1 up; env.user counts them.
    env.error = [](void* user, const char* message, int line) {
        if (!message[0] || line < 1) abort();
        ++*static_cast<int*>(user);
    };
    MaterialLayer* first = layers_parse(reinterpret_cast<const char*>(data), size, env);
    // Every returned layer needs a mode in [0, RENDER_MODE_COUNT) and, when culling, a front or
    // back face.
    for (const MaterialLayer* l = first; l; l = l->next) {
        if (l->mode < 0 || l->mode >= RENDER_MODE_COUNT) abort();
        if (l->cull_enabled && l->cull_face != LAYER_CULL_FRONT && l->cull_face != LAYER_CULL_BACK) abort();
    }
    layers_free(first);
    return 0;
}
