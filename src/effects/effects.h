// Post-processing effects: the section types that blur, glow, accumulate,
// colour, fade, fog and resize the frame, and the two shared passes other
// types (3D particles, rays) use on the render viewport.
//
// No GL header here; GL enumerants appear as plain integers.
#pragma once

#include "core/section.h"

// Blurs the render viewport in place with texture `slot` (in practice
// screen_texture) as scratch. Steps of 1, 2, 4, ... pixels, the last one
// clamped to `size`; a size of 1 or less is one step of 1 pixel. The caller
// has enabled blending with source alpha / one minus source alpha and called
// ortho_push. Leaves unit 0 active with 2D texturing on and the bind cache reset.
void blur_pass(int slot, float size);

// Subtracts (red, green, blue) from every pixel of the viewport (clamped at
// 0), then adds the result onto itself 2 x (count / 2) times in one batch,
// using texture `slot`. The caller has enabled blending and called ortho_push;
// the pass sets its own blend functions. Leaves the slot bound on unit 0 with
// GL_REPLACE, unit 0 active, 2D texturing on.
void glow_pass(int slot, float red, float green, float blue, int count);
