// 3D scenes: the camera and light section types, the render modes and the
// material layers (see scene3d/camera.h for the camera record and
// scene3d/layer_script.h for the layer-script parser).
#pragma once

#include "core/section.h"
#include "scene3d/camera.h"
#include "scene3d/layer_script.h"
#include "scene3d/scene.h"

// One frame of the debug free flight for `camera` from the held keys and the
// mouse (h/n forward and back, b/m sideways, u/j field of view, i/k roll, r
// reset, left button and mouse look, c prints one dump line per press). Does
// nothing outside debug mode or while one of the keys 1..9 is held.
void camera_free_fly(Camera& camera, float dt);

// ---------------------------------------------------------------------------
// Material layers and render modes
// ---------------------------------------------------------------------------

// Parses a layer script read through the data-file layer. Messages go through
// script_error with the file name and line; "texture" lines load their
// picture (shared, flags TEX_MODULATE) into a slot. A file that cannot be read
// gives "Error loading '%s'" and no layers. The list lives for the whole run.
MaterialLayer* layers_load(const char* file);
// Draws `scene` once per layer with the current modelview matrix: blending on
// with the layer's factors (else ONE, ZERO), the layer colour current, depth
// function LEQUAL; with `clear_depth` exactly 1 the depth buffer is cleared
// before each layer. Blending is off again afterwards.
void scene_draw_layers(Scene* scene, const MaterialLayer* first, int clear_depth);
// One pass of a layer (face culling around the mode's drawing).
void scene_draw_layer(Scene* scene, const MaterialLayer& layer);
// How the render modes send faces to GL. Arrays, the default, give the same
// pixels as immediate mode (each face its own GL_POLYGON between glBegin and
// glEnd) in far fewer calls: faces become triangle fans, and the modes that
// send nothing but vertex positions and normals draw indexed straight from the
// objects' vertices. Immediate mode stays as the reference to compare with.
enum SceneDrawPath { SCENE_DRAW_ARRAYS = 0, SCENE_DRAW_IMMEDIATE = 1 };
void scene_draw_path_set(SceneDrawPath path);
// Loads the material textures of a scene (path = directory + map file name,
// no separator added), shared, flags 0 (mipmapped, repeating, replace), and
// stores the slots in the materials.
void model_upload_tex(Scene* scene, const char* directory);
// The normalisation cube map of the bump mode (0 until created).
extern unsigned normal_cube_map;
// Creates it; false (nothing created) when GL refuses.
bool normal_cube_map_create();
