// The camera record applied to GL (scene3d/camera.h holds the record and its
// arithmetic, without GL).
#pragma once

#include "scene3d/camera.h"

// Modelview from the camera (roll, angles, gluLookAt); stores the rows of the
// view matrix as the camera's right, up and back vectors. Modelview left current.
void camera_set_view(Camera& camera);
// Projection from the camera (gluPerspective); projection matrix left current.
void camera_set_projection(const Camera& camera);
