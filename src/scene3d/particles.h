// The particle, path, ray and sky box section types: the engine's own random
// generator and the arithmetic of each type (library vantor_particle_math,
// pure: no SDL or GL), and the types' list (library vantor_particles). The
// hooks draw what these functions compute.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/section.h"
#include "expr/expr.h"
#include "scene3d/objects.h"

struct SceneObject;

// ===========================================================================
// rand_mwc: multiply-with-carry generator
// ===========================================================================

constexpr uint32_t RAND_MWC_SEED_Z = 521288629u;
constexpr uint32_t RAND_MWC_SEED_W = 362436069u;

// The next number: z = 23553 (z & 0xFFFF) + (z >> 16); w = 24699 (w & 0xFFFF)
// + (w >> 16); result (z << 16) + (w & 0xFFFF), all modulo 2^32. One state
// for the whole engine, main thread only.
uint32_t rand_mwc();
// z = a, w = b; a 0 stands for the default seed of its word. The timeline's
// reset seeds (0, 0).
void rand_mwc_seed(uint32_t a, uint32_t b);
// +1 or -1: -1 raised to the power (rand_mwc() & 1).
inline int rand_mwc_sign() { return (rand_mwc() & 1u) ? -1 : 1; }
// rand_mwc() modulo m (unsigned); 0 for m 0, without drawing less.
inline uint32_t rand_mwc_mod(uint32_t m) {
    const uint32_t r = rand_mwc();
    return m ? r % m : 0u;
}

// Truncates toward zero into -limit..limit; NaN gives 0. For counts and
// indices read from floats, where a plain cast of a huge value is undefined.
long long truncate_clamped(double v, long long limit);

// ===========================================================================
// particleMatrix2
// ===========================================================================

// Particles one section may hold; emission beyond is dropped.
constexpr int MATRIX_PARTICLE_CAP = 1000000;

struct MatrixParticle {
    double birth[3] = {};   // vertex position at birth
    double pos[3] = {};     // current position
    double colour[4] = {};  // red, green, blue, alpha
    double size = 0;        // half height of the quad
    double life = 0;        // drawn while > 0, updated while >= 0
    double birth_time = 0;  // the section's run_time at birth
};

// The particles of a section, in emission order (particle i is number i of
// the update formula), side by side in memory. Dead particles stay until the
// next activation.
struct MatrixParticles {
    std::vector<MatrixParticle> particles;
    bool first_emission = true;  // the next emission adds the initial particles
    bool cap_warned = false;     // the cap's warning of this activation is given

    int count() const { return static_cast<int>(particles.size()); }
    // An activation: no particles, the initial ones due again.
    void reset();
};

// How many particles one emission step gives: rate * time_step, plus
// `initial` on the first step after an activation (which clears the flag),
// truncated toward zero; never negative.
long long matrix_emission_count(double rate, double initial, double time_step, bool& first_emission);
// Appends `n` particles at vertices of `emitter` picked with the formula
// language's generator (expr_rand_next() modulo the vertex count): birth
// position = position = the vertex, life 1, size 1, birth time `run_time`.
// Nothing without an emitter or vertices. Particles beyond
// MATRIX_PARTICLE_CAP are not made; returns how many were dropped.
long long matrix_emit(MatrixParticles& set, long long n, const SceneObject* emitter, float run_time);

// The update formula with the addresses of its inputs and outputs. It also
// places the whole system (tx ... sz through prepare_object).
struct MatrixUpdateFormula {
    PlacedExpression place;  // the formula itself
    bool ready = false;      // compiled and resolved
    // Inputs: count px py pz px0 py0 pz0 n r age.
    double* in[10] = {};
    // Outputs red green blue alpha x y z size life; null for a name the
    // formula never mentions (the particle's field is then left alone).
    double* out[9] = {};
};
extern const char* const matrix_input_names[10];
extern const char* const matrix_output_names[9];
// Resolves the variables of a compiled formula (`compiled` false: not ready).
void matrix_formula_resolve(MatrixUpdateFormula& f, bool compiled);

// The generate formula: `rate` and `initialParticles`.
struct MatrixGenerateFormula {
    ExpressionHolder holder;
    bool ready = false;
    double* rate = nullptr;     // null when the formula never mentions it
    double* initial = nullptr;  // initialParticles
};
void matrix_generate_resolve(MatrixGenerateFormula& f, bool compiled);
// Evaluates the generate formula (engine variables already set). On success
// `rate` and `initial` are what it left (0 for a name it never mentions);
// on an error both are 0. Returns the code.
int matrix_generate_eval(MatrixGenerateFormula& f, double& rate, double& initial);

// One update pass (engine variables already set): every particle with life
// >= 0 and age = run_time - birth time >= 0 gets its inputs, the formula,
// and its outputs back, even after an error. Returns the first error code,
// 0 for none.
int matrix_update(MatrixParticles& set, MatrixUpdateFormula& f, float run_time);

// One vertex of a particle quad, laid out for GL vertex arrays.
struct MatrixVertex {
    float st[2];
    float rgba[4];
    float xyz[3];
};
// The quads of the particles with life > 0, in list order: corners p - r + u
// at (0, V), p + r + u at (U, V), p + r - u at (U, 0), p - r - u at (0, 0),
// with r = right * size * aspect and u = up * size. Returns the quad count.
int matrix_quads(const MatrixParticles& set, const float (&right)[3], const float (&up)[3], float aspect, float u_extent,
                 float v_extent, std::vector<MatrixVertex>& out);

// ===========================================================================
// particleTex
// ===========================================================================

struct TexParticle {
    float pos[3] = {};     // recomputed every frame
    float offset[3] = {};  // random displacement
    uint16_t column = 0, row = 0;
    uint8_t colour[4] = {};
};

// A pixel becomes a particle when (r + g + b) / 3, in integer division, is
// above this.
constexpr int TEX_PARTICLE_THRESHOLD = 50;

// One particle per selected pixel of `rgb` (three bytes a pixel, rows in
// stored order), in pixel order. Each offset component draws a sign, then a
// magnitude rand_mwc() modulo |spread|; a spread of 0 draws both and gives 0.
// Alpha = alpha * 255 truncated (clamped to a byte).
void tex_particles_build(const uint8_t* rgb, int width, int height, long long spread, float alpha,
                         std::vector<TexParticle>& out);
// The easing f: c = run_time / duration (1 for a duration <= 0), 1 - c when
// not assembling; f = (cos(pi c) + 1) / 2.
float tex_particles_easing(float run_time, float duration, bool assemble);
// The alpha byte from the start and end alpha, truncated and clamped to 0..255.
uint8_t tex_particles_alpha(float start, float end, float run_time, float duration);
// x = spacing * row + f * offset x - half height; y = spacing * column + f *
// offset y - half width; z = f * offset z; every alpha byte = `alpha`.
void tex_particles_place(std::vector<TexParticle>& set, float spacing, float half_width, float half_height, float f,
                         uint8_t alpha);

// A vertex as GL_T2F_C4UB_V3F lays it out.
struct BrushVertex {
    float st[2];
    uint8_t rgba[4];
    float xyz[3];
};
// Quads of side 2 * size facing the viewer: p - right + up at (0, 0), p +
// right + up at (1, 0), p + right - up at (1, 1), p - right - up at (0, 1);
// `right` and `up` already scaled.
void brush_quads(const std::vector<TexParticle>& set, const float (&right)[3], const float (&up)[3],
                 std::vector<BrushVertex>& out);

// ===========================================================================
// pathway
// ===========================================================================

// Particle count of a pathway: duration * rate truncated toward zero; 0 for
// a rate <= 0; at most MATRIX_PARTICLE_CAP.
int pathway_particle_count(float duration, float rate);
// The init hook's reset, particle by particle: colour (r, g, b, 1), no
// motion, three signs (z, y, x) then three magnitudes (z, y, x) drawn, the
// acceleration r mod 100 * sign * 0.002 per axis; not alive, life 1000,
// texture 0.
void pathway_reset(BillboardParticles& set, const float (&colour)[3]);
// Releases, when run_time >= 0, every particle whose release time i / rate is
// at most run_time and that is not alive yet, at the path position of that
// time (`path` writes three or more channels for a time). The last position
// evaluated is left in `head`. Nothing for a rate <= 0.
void pathway_release(BillboardParticles& set, float rate, float run_time,
                     const std::function<void(float time, float* out)>& path, float (&head)[3]);

// ===========================================================================
// ray
// ===========================================================================

// Segments one ray section may have; more is a load error.
constexpr int RAY_SEGMENT_CAP = 1000000;

struct RayState {
    int straight = 0;
    int segments = 0;                        // below 1: nothing is drawn
    std::vector<std::array<float, 3>> offsets;  // segments + 1
    // From the spline, every frame.
    float start[3] = {}, end[3] = {};
    float colour[3] = {};
    float amplitude = 0, thickness = 0, probability = 0;
    int rays = 0;
};

// Load: the offsets sized for the segment count, re-randomised (all 0 with
// the amplitude still 0).
void ray_setup(RayState& ray, int straight, int segments);
// For each segment, for x, y, z: a sign, then r mod 1000 * amplitude * sign * 0.001.
void ray_rerandomise(RayState& ray);
// The frame's values from spline 0 (ten channels) and spline 1 (colour).
void ray_set_frame(RayState& ray, const float* values10, const float* colour3);

struct GlowPass {
    float width, alpha;
};
// Passes k = 1, 2, ... while k - 1 < thickness: width thickness - (k - 1),
// alpha k / thickness. None for thickness <= 0.
void ray_glow_passes(float thickness, std::vector<GlowPass>& out);

struct RaySegment {
    float from[3], to[3];
};
// One bolt: the re-randomising draw, then for every segment the jitter and
// the next point. The segments go to `out` (cleared first).
void ray_bolt(RayState& ray, std::vector<RaySegment>& out);

// ===========================================================================
// macroBox and the sky box
// ===========================================================================

extern const float skybox_corners[8][3];
extern const int skybox_face_corners[6][4];
extern const float skybox_tex_coords[4][2];

struct Skybox {
    float corners[8][3];
    struct Face {
        int corners[4];
        float st[4][2];
        int slot;
    } faces[6];
};
// The box of half side 10 with every face showing `slot`.
std::unique_ptr<Skybox> skybox_make(int slot);
// start + (end - start) * run_time / duration (the end value for a duration
// <= 0), times `beat` when `use_beat`.
float macrobox_alpha(float start, float end, float run_time, float duration, bool use_beat, float beat);
// The turn of copy i, degrees about (1, 2, 0).
inline float macrobox_angle(float run_time, int copy) { return run_time + 26.0f * copy; }

// Drawing (library vantor_particles).
struct Camera;
// A sky box whose six faces show one picture (tex_load shared, flags 5);
// none when the picture cannot be loaded.
std::unique_ptr<Skybox> skybox_load(const char* picture);
// Draws the box around the camera's position, depth writes off; `buffer` 0
// to 9 shows that render-to-texture buffer on every face instead of the
// picture.
void skybox_draw(const Skybox& box, const Camera& camera, int buffer);
