// Image layers internals: the pure helpers of the five types (placement keys,
// edit offsets, reveal geometry, buffer numbers) and the shared drawing brackets.
#pragma once

#include "images/images.h"
#include "spline/spline.h"

// A spline channel buffer preset to the identity transform of image and
// imageMatrix splines (scale 1, 1, 1; angles and translation 0), so that a
// spline with fewer channels than read leaves a harmless transform.
void image_channels_identity(float (&c)[SPLINE_MAX_CHANNELS]);

// The integer part of a param naming an rtt buffer; `valid` when it is 0..9.
int image_buffer_number(float value, bool* valid);

// The common drawing brackets: depth test off, the section's blend and alpha
// test, ... , both off again, depth test on.
void image_draw_begin(const Section& s);
void image_draw_end(const Section& s);

// One GL_QUADS of four 2D corners, each with its texture coordinate (floats).
void image_draw_quad2d(const float (&vertices)[4][2], const float (&tex_coords)[4][2]);

// image2D live placement: the five spline channels in channel order.
struct Image2DPlacement {
    float scale_x = 1, scale_y = 1;
    float angle = 0;  // degrees
    float x = 0, y = 0;
};
// Applies the held placement keys to `p` for a render viewport of vp_width x
// vp_height pixels. Returns true when 'c' asked for the dump (and clears it).
bool image2d_edit(Image2DPlacement& p, int vp_width, int vp_height);
// The dump line: "%f %f %f %f %f\n".
void image2d_dump(const Image2DPlacement& p, char* out, size_t size);

// imageMatrix step offsets: scale x/y/z, rotate x/y/z, translate x/y/z.
constexpr int IMAGEMATRIX_OFFSETS = 9;
// Applies the held digit + q / a / r keys; clears q and a unless Left Alt is held.
void imagematrix_edit(float (&offsets)[IMAGEMATRIX_OFFSETS]);
// The 'd' dump: the header line and the nine values.
void imagematrix_dump(const float (&values)[IMAGEMATRIX_OFFSETS], char* out, size_t size);
// Copies drawn for param 0: counter values 0, 1, ... below it, at most
// IMAGEMATRIX_MAX_COPIES.
constexpr int IMAGEMATRIX_MAX_COPIES = 65536;
int imagematrix_copy_count(float param);

// imagePart: the revealed fraction at the section's run_time; a section
// without a positive duration shows the end fraction.
float imagepart_fraction(const Section& s, float from, float to);
// Moves the split of the left and right quads to the fraction f of a picture
// `width` units wide and sets their texture coordinates (left: 0..f; right:
// the column at f).
void imagepart_split(ImageQuad& left, ImageQuad& right, float f, double width);
