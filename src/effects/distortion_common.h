// What the distortion effects' files share: state validity, progress and the
// section's blend.
#pragma once

#include <GL/glew.h>  // first: GLEW before any GL header

#include "core/section.h"
#include "effects/mesh/distortion_mesh.h"
#include "gfx/gfx.h"

// Run time over duration: 0 at the start, 1 at the end (1 for no duration).
inline float distortion_progress(const Section& s) {
    return s.duration > 0 ? s.run_time / s.duration : 1.0f;
}
inline float distortion_lerp(float a, float b, float p) { return a + (b - a) * p; }

// Every distortion's state: false after a refused load (debug mode goes on),
// and the section then draws nothing.
struct DistortionState : TypeState {
    bool valid = false;
};

// The current section's state when its load succeeded, else null.
template <class T>
T* distortion_state() {
    T* st = section_state<T>();
    return st && st->valid ? st : nullptr;
}

// Copies the render viewport into screen_texture, left bound on the active unit.
inline void distortion_copy_frame() {
    tex_bind(screen_texture);
    rtt_copy();
}

inline void mesh_vertex(const MeshPoint& m) {
    glTexCoord2f(m.s, m.t);
    glVertex2f(m.x, m.y);
}

// One GL_QUADS batch over an n x n mesh (point (i, j) at index i * n + j):
// cell (i, j) uses points (i, j), (i + 1, j), (i + 1, j + 1), (i, j + 1).
inline void mesh_draw_quads(const MeshPoint* mesh, int n) {
    glBegin(GL_QUADS);
    for (int i = 0; i < n - 1; ++i) {
        for (int j = 0; j < n - 1; ++j) {
            mesh_vertex(mesh[i * n + j]);
            mesh_vertex(mesh[(i + 1) * n + j]);
            mesh_vertex(mesh[(i + 1) * n + j + 1]);
            mesh_vertex(mesh[i * n + j + 1]);
        }
    }
    glEnd();
}
