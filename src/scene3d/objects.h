// Placement of objects by formula and the textured billboard particle set,
// shared by the object, particle and path section types. The record types and
// the arithmetic (object_math.cpp) are pure; prepare_object and
// billboard_particles_draw issue GL calls (objects.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "expr/expr.h"

// ---------------------------------------------------------------------------
// Placement formulas
// ---------------------------------------------------------------------------

// The nine variables a placement formula sets, in this order: translation,
// rotations about x, y and z in degrees, scale.
constexpr int PLACEMENT_VAR_COUNT = 9;
extern const char* const placement_var_names[PLACEMENT_VAR_COUNT];  // tx ty tz rx ry rz sx sy sz

// A formula with the addresses of its placement variables, found once when it
// is compiled: placing an object looks no name up.
struct PlacedExpression {
    ExpressionHolder holder;
    double* vars[PLACEMENT_VAR_COUNT] = {};
    unsigned reported_frame = 0;  // frame_count + 1 of the last error message, 0 for none
};

// Resolves the nine variables. A variable the formula never assigns reads 0
// for translations and rotations and 1 for scales.
void placement_resolve(PlacedExpression& e);
// The column-major matrix of translate(tx, ty, tz) . rotate(rx, x) .
// rotate(ry, y) . rotate(rz, z) . scale(sx, sy, sz), as glMultMatrixd takes it.
void placement_matrix(const double (&vars)[PLACEMENT_VAR_COUNT], double (&m)[16]);

// Compiles `text` (expression_compile: errors through log_error) and resolves
// the placement variables.
void placed_expression_compile(PlacedExpression& e, const std::string& text);
// Sets the engine variables, evaluates the formula and multiplies the
// modelview matrix by its placement, in double precision. An evaluation error
// is reported as "objectShader: prepare_object: Expression evaluation Error
// (%d): %s" once in every frame it happens; the variables are still read.
void prepare_object(PlacedExpression& e);

// ---------------------------------------------------------------------------
// Deforming a scene by formula
// ---------------------------------------------------------------------------

struct Scene;

// A per-vertex and per-corner formula with the addresses of its variables.
struct DeformFormula {
    ExpressionHolder holder;
    bool ready = false;  // compiled and resolved
    double *x0 = nullptr, *y0 = nullptr, *z0 = nullptr, *x = nullptr, *y = nullptr, *z = nullptr;
    double *r = nullptr, *n = nullptr, *n0 = nullptr, *u0 = nullptr, *v0 = nullptr, *u = nullptr, *v = nullptr;
};

// Resolves the variables of a compiled formula (creating the ones it does
// not name); `ready` tells whether it can run.
void deform_resolve(DeformFormula& f, bool compiled);
// Copies the reference's vertex positions into `drawn` (the rest shape).
void deform_reset(const Scene& reference, Scene& drawn);
// For every object: the vertex pass, then the corner pass (see objects.md),
// over the objects, vertices, faces and corners both scenes have. Returns the
// first evaluation error, 0 for none; every result is read back regardless.
int deform_scene(DeformFormula& f, const Scene& reference, Scene& drawn);

// ---------------------------------------------------------------------------
// Billboard particles
// ---------------------------------------------------------------------------

struct Particle {
    int alive = 0;          // 0: skipped by update and draw
    int texture = 0;        // index into the set's texture slots
    float pos[3] = {};
    float vel[3] = {};      // units per second
    float acc[3] = {};      // units per second squared
    float life = 0;         // seconds left
    float colour[4] = {};   // r, g, b, a
};

struct BillboardParticles {
    std::vector<Particle> particles;
    std::vector<int> textures;  // texture slots
    float size = 0;             // half the side of a particle quad, modelview units

    int count() const { return static_cast<int>(particles.size()); }
    int texture_count() const { return static_cast<int>(textures.size()); }
};

// `count` zero-filled particles (none for a negative count) of the given size,
// no textures.
std::unique_ptr<BillboardParticles> billboard_particles_new(int count, float size);
// Moves every alive particle by `dt` seconds: position, then velocity, then
// life; a particle whose life falls below 0 dies; a living one fades by
// dt / life (its new life), and one whose life is exactly 0 is fully faded.
void billboard_particles_update(float dt, BillboardParticles& set);
// Draws every alive particle as a quad facing the viewer (the modelview
// matrix's first two rows), in its colour, texture coordinates 0..1, depth
// writes off while drawing. A texture index outside the set draws untextured.
// Leaves the current colour white.
void billboard_particles_draw(const BillboardParticles& set);

// The kept pixels of a texture as three bytes a pixel (red, green, blue),
// rows first to last, whatever layout the texture manager holds (alpha is
// dropped); empty when the pixels are gone (a slot shared with a section
// that did not keep them).
struct Texture;
std::vector<uint8_t> texture_rgb(const Texture& t);
