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

// The first material of the list (newest first) whose name equals `name`
// ignoring case; null when none does.
const Material* scene_find_material(const Scene& scene, const std::string& name);
// Removes the faces with a corner outside the object's vertex array (keeping
// the order of the others), so that every later user may index vertices freely.
void scene_drop_bad_faces(SceneObject& obj);
