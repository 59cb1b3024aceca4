// Image layers: the 2D image section types.
#pragma once

#include "core/core.h"

void background_load();
void background_exec();
void image_load();
void image_exec();
void image2d_load();
void image2d_exec();
void imagematrix_load();
void imagematrix_exec();
void imagepart_load();
void imagepart_exec();
