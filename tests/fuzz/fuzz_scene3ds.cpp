// 3D Studio reader and the preparation of whatever it read.
#include <cstddef>
#include <cstdint>

#include "scene3d/scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<Scene> scene = scene_read_3ds(data, size);
    if (scene) {
        scene_compute_normals(*scene);
        scene_split_transparent(*scene);
        scene_compute_normals(*scene);
    }
    return 0;
}
