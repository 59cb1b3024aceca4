// Every scene format by content: the binary 3DS and LWO2 readers first (their
// headers are exact), then glTF (a container header or a JSON object), then
// OBJ (a text starting with an OBJ statement); the scene read is prepared as
// scene_from_bytes prepares.
#include "scene3d/scene.h"
#include "scene3d/scene_internal.h"

std::unique_ptr<Scene> scene_from_file(const uint8_t* data, size_t size, const SceneSource& source, std::string& error) {
    error.clear();
    if (std::unique_ptr<Scene> scene = scene_from_bytes(data, size)) return scene;
    std::unique_ptr<Scene> scene = scene_read_gltf_mode(data, size, source, error, SCENE_READ_PREPARED);
    if (!scene && error.empty()) scene = scene_read_obj_mode(data, size, source, error, SCENE_READ_PREPARED);
    return scene;
}

const char* scene_kind_name(int kind, bool lower) {
    switch (kind) {
        case SCENE_3DS: return lower ? "3ds" : "3DS";
        case SCENE_LWO2: return lower ? "lwo2" : "LWO2";
        case SCENE_GLTF: return lower ? "gltf" : "glTF";
        case SCENE_OBJ: return lower ? "obj" : "OBJ";
    }
    return "?";
}
