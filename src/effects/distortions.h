// Distortion effects: section types that redraw a copy of the frame through a
// deformed mesh (efxDeform, efxSwirl, efxRenderMesh, efxRenderMesh2). The mesh
// arithmetic lives in effects/mesh/distortion_mesh.h.
#pragma once

#include "core/section.h"

// efxDeform, efxSwirl, efxRenderMesh and efxRenderMesh2.
SectionTypeList distortion_section_types();

void efxdeform_preload();
void efxdeform_load();
void efxdeform_exec();
void efxswirl_load();
void efxswirl_exec();
void efxrendermesh_load();
void efxrendermesh_exec();
void efxrendermesh2_load();
void efxrendermesh2_exec();
