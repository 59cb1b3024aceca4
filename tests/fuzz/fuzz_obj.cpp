// OBJ reader and the preparation of what it read. Every other file the
// scene names reads as the input itself, so material libraries
// are fuzzed too.
#include <cstddef>
#include <cstdint>
#include <string>

#include "scene3d/scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string self(reinterpret_cast<const char*>(data), size);
    SceneSource source{"models/fuzz.obj", [&self](const std::string&, std::string& out) {
                           out = self;
                           return true;
                       }};
    std::string error;
    std::unique_ptr<Scene> scene = scene_read_obj(data, size, source, error);
    if (scene) {
        scene_compute_normals(*scene);
        scene_split_transparent(*scene);
    }
    scene_from_file(data, size, source, error);
    return 0;
}
