// 3D scenes: the camera and light section types, the render modes and the
// material layers (see scene3d/camera.h for the camera record and
// scene3d/layer_script.h for the layer-script parser).
#pragma once

#include "core/section.h"
#include "scene3d/camera.h"

// The 3D section types, as the engine's type table takes them.
SectionTypeList scene3d_section_types();

// One frame of the debug free flight for `camera` from the held keys and the
// mouse (h/n forward and back, b/m sideways, u/j field of view, i/k roll, r
// reset, left button and mouse look, c prints one dump line per press). Does
// nothing outside debug mode or while one of the keys 1..9 is held.
void camera_free_fly(Camera& camera, float dt);

// camera: one spline of 12 or 13 channels, one param (1 = fly freely).
void camera_load();
void camera_exec();
// light: one param (the light 0..7), splines of 9 colour and 3 direction channels.
void light_load();
void light_exec();
void light_end();
