// layers_load: a layer script from the data folder, its messages with the
// file name and line, its textures through the texture manager.
#include <string>

#include "files/files.h"
#include "core/script.h"
#include "gfx/gfx.h"
#include "scene3d/scene3d.h"

namespace {

// Looks the name up among the first 15 entries of blend_factor_names; the user pointer is not
// used.
int32_t blend_factor(void*, const char* name) { return name_table_find(name, blend_factor_names, 15); }

int32_t alpha_function(void*, const char* name) { return name_table_find(name, alpha_func_names, 8); }

// A negative slot from tex_load is handed back to the parser unchanged; otherwise the slot gets
// TEX_MODULATE before it is uploaded.
int layer_texture(void*, const char* file) {
    const int slot = tex_load(file, 1);
    if (slot < 0) return slot;
    tex_set_flags(slot, TEX_MODULATE);
    tex_upload(slot, 1);
    return slot;
}

// `user` holds the file name that layers_load stored, so every script message carries the layer
// file and its line.
void layer_error(void* user, const char* message, int line) {
    script_error(message, static_cast<const char*>(user), line);
}

}  // namespace

MaterialLayer* layers_load(const char* file) {
    std::string text;
    const DataFileStatus read = data_file_load(file, text, LAYERS_FILE_MAX);
    if (read == DATA_FILE_MISSING) {
        log_error("Error loading '%s'", file);
        return nullptr;
    }
    if (read != DATA_FILE_OK) {
        log_error("Error loading '%s': %s", file, data_file_status_text(read, LAYERS_FILE_MAX).c_str());
        return nullptr;
    }
    LayerScriptEnv env;
    // The file name travels to each callback as the user pointer; only layer_error reads it, as a
    // const char*.
    env.user = const_cast<char*>(file);
    env.blend_factor = blend_factor;
    env.alpha_function = alpha_function;
    env.texture = layer_texture;
    env.error = layer_error;
    return layers_parse(text.data(), text.size(), env);
}
