// 3D Studio reader and the preparation of whatever it read, step by step and
// in one go.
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
    // Read and prepared in one go, each object as soon as it is complete.
    scene_from_bytes(data, size);
    return 0;
}
