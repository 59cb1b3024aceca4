// Effect internals shared by the files of this folder only.
#pragma once

#include <GL/glew.h>  // first: GLEW before any GL header

#include "effects/effects.h"
#include "gfx/gfx.h"
#include "spline/spline.h"

// Progress of the current section through its span: run_time / duration, 0 at
// its start and 1 at its end. A section of no duration counts as at its end.
float effect_progress(const Section& s);
inline float lerp(float a, float b, float p) { return a + (b - a) * p; }
// A float param as a count, truncated toward zero; values outside the int
// range (and NaN) read as 0.
int param_int(float value);

// The section's own blend, when it has one: GL_BLEND on with its factors.
void effect_blend_apply(const Section& s);
void effect_blend_release(const Section& s);

// Viewport copies drawn back pixel for pixel sample texel centres, where
// bilinear filtering returns the texel itself: `on` binds, on texture `unit`,
// a nearest-filtering sampler with the wrap mode of `slot`, which gives the
// same colours at a fraction of the cost on software rasterisers; off unbinds
// it. Does nothing without sampler objects or when the render-to-texture size
// is not a power of two (the coordinates are not exact there).
void texel_centre_sampling(GLenum unit, int slot, bool on);

// Radial quad of zoom z around the offset (ox, oy) from a viewport copy.
void radial_quad(float z, float ox, float oy);
// The radial iterations shared by efxRadialBlur and efxRadialGlow: each
// enlarges the picture around (cx, cy) (from the viewport centre). The copy
// goes into the texture bound on the active unit.
void radial_iterations(int iterations, bool copy_each, float zoom, float cx, float cy);

// A state record every effect with load checks carries: false after a refused
// load (debug mode goes on), and the section then draws nothing.
struct EffectState : TypeState {
    bool valid = false;
};

// The current section's state, created if needed and marked valid when the
// section has the counts its type's shape asks for (the loader reported them
// otherwise).
template <class T>
T* effect_load() {
    T* st = section_state_make<T>();
    st->valid = section_shape_holds(*current_section);
    return st;
}
// The current section's state when its load succeeded, else null.
template <class T>
T* effect_state() {
    T* st = section_state<T>();
    return st && st->valid ? st : nullptr;
}

// The threshold colour and brighten count of the glow effects, from params
// first .. first + 3.
struct Threshold {
    float red = 0, green = 0, blue = 0;
    int count = 0;
};
Threshold threshold_params(const Section& s, int first);
// Keeps the untouched frame in glow_texture, turns depth test off and
// blending on, pushes the 0..1 view and extracts the bright parts in
// screen_texture (left bound on unit 0).
void glow_begin(const Threshold& t);
// Adds the untouched frame over what was drawn, then restores the state
// glow_begin changed.
void glow_end();
