// Loading scenes for the engine: the file (and the files a glTF or OBJ scene
// names) through the data-file layer (plain folder or archive), then the pure
// readers and preparation; shared scenes
// come from the engine's cache while the demo loads. Scenes live until exit.
#include <memory>
#include <string>
#include <vector>

#include "core/config.h"
#include "files/files.h"
#include "core/log.h"
#include "scene3d/scene.h"

namespace {

struct SceneStore {
    SceneCache cache;
    std::vector<std::unique_ptr<Scene>> scenes;  // every scene loaded, kept until exit
};

SceneStore& store() {
    static SceneStore s;
    return s;
}

}  // namespace

SceneCache& scene_cache() { return store().cache; }

Scene* scene_load(const char* name, int shared) {
    const bool cached = play_state == 0 && shared == 1;
    if (cached)
        if (Scene* hit = store().cache.find(name)) return hit;
    DataFileBytes bytes;
    const DataFileStatus read = data_file_load(name, bytes, SCENE_FILE_MAX);
    if (read == DATA_FILE_NOT_REGULAR || read == DATA_FILE_TOO_LARGE) {
        log_error("Scene '%s': %s", name, data_file_status_text(read, SCENE_FILE_MAX).c_str());
        return nullptr;
    }
    if (read != DATA_FILE_OK) return nullptr;
    // The files a glTF or OBJ scene names come through the data layer too,
    // under the same ceiling as the scene.
    SceneSource source{name, [](const std::string& file, std::string& out) {
                           return data_file_read(file.c_str(), out, SCENE_FILE_MAX);
                       }};
    std::string error;
    std::unique_ptr<Scene> scene =
        scene_from_file(bytes.data(), bytes.size(), source, error);
    if (!scene) {
        if (!error.empty()) log_error("%s", error.c_str());
        return nullptr;
    }
    for (const std::string& note : scene->notes) log_trace("%s\n", note.c_str());
    Scene* result = scene.get();
    store().scenes.push_back(std::move(scene));
    if (cached && !store().cache.add(name, result))
        log_error("Too many 3ds scenes. Only %i simultaneous scenes are supported.", SCENE_CACHE_SIZE);
    return result;
}
