// Helpers shared by the scene readers.
#pragma once

#include <string>

#include "scene3d/scene.h"

// Names are read into a 256-byte buffer: longer ones are consumed whole and
// cut to this many bytes.
constexpr size_t SCENE_NAME_MAX = 255;

// Scene records take about six times the bytes of their file (a vertex is 12
// bytes in a file and 64 in memory): the readers' guess for SceneMemory.
constexpr size_t SCENE_MEMORY_PER_FILE_BYTE = 6;

// Makes `array` hold `n` value-initialised elements (zeros for the records
// the readers fill), written in one pass that the compiler turns into a memset
// rather than copied from a value element by element.
template <class T>
void scene_array_reset(SceneArray<T>& array, size_t n) {
    array.clear();
    array.resize(n);
}

// The first material of the list (newest first) whose name equals `name`
// ignoring case; null when none does.
const Material* scene_find_material(const Scene& scene, const std::string& name);
// Removes the faces with a corner outside the object's vertex array (keeping
// the order of the others), so that every later user may index vertices freely.
void scene_drop_bad_faces(SceneObject& obj);

// What a reader does with each object once the file can add nothing more to
// it: leave it as read, or prepare it at once, while its arrays are still in
// the processor's cache (scene_from_bytes; a large scene does not fit there).
enum SceneReadMode { SCENE_READ_ONLY, SCENE_READ_PREPARED };

// The readers behind scene_read_3ds / scene_read_lwo. PREPARED gives the
// scene that scene_compute_normals then scene_split_transparent would make of
// the one read.
std::unique_ptr<Scene> scene_read_3ds_mode(const uint8_t* data, size_t size, SceneReadMode mode);
std::unique_ptr<Scene> scene_read_lwo_mode(const uint8_t* data, size_t size, SceneReadMode mode);

// Normals and tangents of an object fresh from a reader (normals and weights
// still zero). Returns how many of its faces are transparent.
size_t scene_prepare_object(SceneObject& obj);
// Moves the object's `transparent` transparent faces into their own array.
void scene_split_object(SceneObject& obj, size_t transparent);
// Both for an object of `scene`, counted among its transparent objects when
// it has transparent faces.
void scene_prepare_in(Scene& scene, SceneObject& obj);

// scene_read_gltf and scene_read_obj, the objects prepared as each is
// complete (PREPARED) while its arrays are still in the processor's cache.
std::unique_ptr<Scene> scene_read_gltf_mode(const uint8_t* data, size_t size, const SceneSource& source,
                                            std::string& error, SceneReadMode mode);
std::unique_ptr<Scene> scene_read_obj_mode(const uint8_t* data, size_t size, const SceneSource& source,
                                           std::string& error, SceneReadMode mode);
