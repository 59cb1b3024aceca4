// Image layers: the 2D image section types (background, image, image2D,
// imageMatrix, imagePart) and the textured quad the 3D types share.
#pragma once

#include "core/section.h"

// A picture quad, one unit per texel, centred on the origin. Corners in the
// order top-left, top-right, bottom-right, bottom-left.
struct ImageQuad {
    int texture = -1;               // texture slot drawn; -1 draws nothing
    double tex_coords[4][2] = {};   // (s, t) per corner
    double vertices[4][3] = {};     // (x, y, z) per corner
};

// Fills a quad of width x height units for a slot: corners at +-w/2, +-h/2,
// z 0; texture coordinates inset by 0.01 from every edge, t = 0.01 at the top
// (pictures are stored top row first).
void image_quad_init(ImageQuad& quad, int slot, double width, double height);
// Binds the slot and draws one GL_QUADS; nothing for a quad without texture.
void image_quad_draw(const ImageQuad& quad);
// Evaluates spline 0 of current_section at t (seconds) and issues scale x/y/z,
// rotations about x, y, z (degrees), then translation x/y/z. Channels the
// spline lacks count as scale 1, angle 0 and translation 0.
void image_spline_transform(float t);
