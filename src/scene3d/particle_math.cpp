// The engine's random generator and the arithmetic of particleMatrix2 and
// particleTex (no GL).
#include <algorithm>
#include <cmath>

#include "scene3d/particles.h"
#include "scene3d/scene.h"

namespace {

uint32_t mwc_z = RAND_MWC_SEED_Z;
uint32_t mwc_w = RAND_MWC_SEED_W;

}  // namespace

uint32_t rand_mwc() {
    mwc_z = 23553u * (mwc_z & 0xFFFFu) + (mwc_z >> 16);
    mwc_w = 24699u * (mwc_w & 0xFFFFu) + (mwc_w >> 16);
    return (mwc_z << 16) + (mwc_w & 0xFFFFu);
}

void rand_mwc_seed(uint32_t a, uint32_t b) {
    // A zero word would stay zero forever under the update in rand_mwc, since 23553 * 0 + 0 is 0.
    // A 0 argument therefore picks that word's default seed instead.
    mwc_z = a ? a : RAND_MWC_SEED_Z;
    mwc_w = b ? b : RAND_MWC_SEED_W;
}

long long truncate_clamped(double v, long long limit) {
    if (std::isnan(v)) return 0;
    const double l = static_cast<double>(limit);
    if (v >= l) return limit;
    if (v <= -l) return -limit;
    return static_cast<long long>(v);
}

// ---------------------------------------------------------------------------
// particleMatrix2
// ---------------------------------------------------------------------------

const char* const matrix_input_names[10] = {"count", "px", "py", "pz", "px0", "py0", "pz0", "n", "r", "age"};
const char* const matrix_output_names[9] = {"red", "green", "blue", "alpha", "x", "y", "z", "size", "life"};

void MatrixParticles::reset() {
    particles.clear();
    first_emission = true;
    cap_warned = false;
}

// Any fraction is dropped, not carried to the next step. With rate 60, time_step 0.02 and initial
// 10, the first call gives 1.2 + 10 = 11.2, so 11 particles. Later calls give 1.2, so 1 particle
// each.
long long matrix_emission_count(double rate, double initial, double time_step, bool& first_emission) {
    double k = rate * time_step;
    if (first_emission) {
        first_emission = false;
        k += initial;
    }
    // Far beyond the cap: the caller drops the rest anyway.
    return std::max(0LL, truncate_clamped(k, 1LL << 40));
}

// Only as many particles as fit below MATRIX_PARTICLE_CAP are made, and the return value is the
// remainder. With 999,990 particles held and n 25, 10 are made and 15 returned. Each particle made
// advances the formula language's generator once. Colour keeps its zero default until the update
// formula writes it.
long long matrix_emit(MatrixParticles& set, long long n, const SceneObject* emitter, float run_time) {
    if (n <= 0 || !emitter || emitter->vertex_count() == 0) return 0;
    // The std::max below keeps a negative room from turning into a negative count.
    const long long room = MATRIX_PARTICLE_CAP - static_cast<long long>(set.particles.size());
    const long long made = std::min(n, std::max(0LL, room));
    const unsigned vertices = static_cast<unsigned>(emitter->vertex_count());
    // Reserving once avoids repeated reallocation when a large emission arrives in a single step.
    set.particles.reserve(set.particles.size() + static_cast<size_t>(made));
    for (long long i = 0; i < made; ++i) {
        const Vertex& v = emitter->vertices[static_cast<unsigned>(expr_rand_next()) % vertices];
        MatrixParticle p;
        for (int c = 0; c < 3; ++c) p.birth[c] = p.pos[c] = v.pos[c];
        p.birth_time = run_time;
        p.life = 1;
        p.size = 1;
        set.particles.push_back(p);
    }
    return n - made;
}

// Every output slot is cleared before lookup, so an output name the formula lacks stays null and
// the update leaves that particle field alone.
void matrix_formula_resolve(MatrixUpdateFormula& f, bool compiled) {
    ExpressionHolder& h = f.place.holder;
    // Outputs first: a name the formula never mentions must stay absent.
    for (int i = 0; i < 9; ++i) {
        f.out[i] = nullptr;
        if (h.variables) valuelist_slot(h.variables, matrix_output_names[i], &f.out[i]);
    }
    // The formula is ready only if it compiled and all ten inputs resolved to an address; one
    // missing input leaves it not ready.
    f.ready = compiled;
    for (int i = 0; i < 10; ++i) {
        f.in[i] = expr_holder_variable(h, matrix_input_names[i], 0.0);
        f.ready = f.ready && f.in[i];
    }
    // The placement part of the same holder is resolved last, after the particle variables.
    placement_resolve(f.place);
}

void matrix_generate_resolve(MatrixGenerateFormula& f, bool compiled) {
    f.rate = f.initial = nullptr;
    if (f.holder.variables) {
        valuelist_slot(f.holder.variables, "rate", &f.rate);
        valuelist_slot(f.holder.variables, "initialParticles", &f.initial);
    }
    f.ready = compiled;
}

int matrix_generate_eval(MatrixGenerateFormula& f, double& rate, double& initial) {
    // Both values are zeroed before evaluation. An error, or a name the formula never mentions,
    // therefore yields 0, and no stale value from the previous frame survives.
    rate = initial = 0;
    const int code = expr_holder_eval(&f.holder);
    if (code != EXPR_OK) return code;
    if (f.rate) rate = *f.rate;
    if (f.initial) initial = *f.initial;
    return code;
}

int matrix_update(MatrixParticles& set, MatrixUpdateFormula& f, float run_time) {
    int first_error = EXPR_OK;
    double* const* in = f.in;
    double* const* out = f.out;
    for (size_t i = 0; i < set.particles.size(); ++i) {
        MatrixParticle& p = set.particles[i];
        const double age = static_cast<double>(run_time) - p.birth_time;
        // The test is written negated so that a NaN life or age also skips the particle. Dead
        // particles (life < 0) and particles born later than run_time are left untouched.
        if (!(p.life >= 0 && age >= 0)) continue;
        // The readiness check sits inside the loop, so with no particle qualifying the call
        // returns EXPR_OK even for a formula that never compiled.
        if (!f.ready) return EXPR_NOT_PARSED;
        *in[0] = static_cast<double>(set.particles.size());
        *in[1] = p.pos[0];
        *in[2] = p.pos[1];
        *in[3] = p.pos[2];
        *in[4] = p.birth[0];
        *in[5] = p.birth[1];
        *in[6] = p.birth[2];
        *in[7] = static_cast<double>(i);
        *in[8] = std::sqrt(p.pos[0] * p.pos[0] + p.pos[1] * p.pos[1] + p.pos[2] * p.pos[2]);
        *in[9] = age;
        const int code = expr_holder_eval(&f.place.holder);
        // Only the first error code is kept. Later particles are still evaluated, and their
        // outputs are still copied back below.
        if (code != EXPR_OK && first_error == EXPR_OK) first_error = code;
        if (out[0]) p.colour[0] = *out[0];
        if (out[1]) p.colour[1] = *out[1];
        if (out[2]) p.colour[2] = *out[2];
        if (out[3]) p.colour[3] = *out[3];
        if (out[4]) p.pos[0] = *out[4];
        if (out[5]) p.pos[1] = *out[5];
        if (out[6]) p.pos[2] = *out[6];
        if (out[7]) p.size = *out[7];
        if (out[8]) p.life = *out[8];
    }
    return first_error;
}

// The output vector is cleared and refilled on each call. The caller reuses it from frame to
// frame.
int matrix_quads(const MatrixParticles& set, const float (&right)[3], const float (&up)[3], float aspect, float u_extent,
                 float v_extent, std::vector<MatrixVertex>& out) {
    out.clear();
    int quads = 0;
    for (const MatrixParticle& p : set.particles) {
        // Negated comparison again: a life of 0, below 0 or NaN gets no quad. Such particles still
        // occupy their slot and index.
        if (!(p.life > 0)) continue;
        const float size = static_cast<float>(p.size);
        float r[3], u[3], c[3];
        for (int k = 0; k < 3; ++k) {
            // Only the right vector is stretched by the aspect. With size 2 and aspect 1.5, a quad
            // reaches 3 along right and 2 along up from its centre.
            r[k] = right[k] * (size * aspect);
            u[k] = up[k] * size;
            c[k] = static_cast<float>(p.pos[k]);
        }
        const float rgba[4] = {static_cast<float>(p.colour[0]), static_cast<float>(p.colour[1]),
                               static_cast<float>(p.colour[2]), static_cast<float>(p.colour[3])};
        const float sr[4] = {-1, 1, 1, -1}, su[4] = {1, 1, -1, -1};
        // u_extent and v_extent limit the texture coordinates to the part of the texture actually
        // covered. Top corners get v_extent, bottom corners 0.
        const float st[4][2] = {{0, v_extent}, {u_extent, v_extent}, {u_extent, 0}, {0, 0}};
        for (int corner = 0; corner < 4; ++corner) {
            MatrixVertex v;
            v.st[0] = st[corner][0];
            v.st[1] = st[corner][1];
            for (int k = 0; k < 4; ++k) v.rgba[k] = rgba[k];
            for (int k = 0; k < 3; ++k) v.xyz[k] = c[k] + sr[corner] * r[k] + su[corner] * u[k];
            out.push_back(v);
        }
        ++quads;
    }
    return quads;
}

// ---------------------------------------------------------------------------
// particleTex
// ---------------------------------------------------------------------------

void tex_particles_build(const uint8_t* rgb, int width, int height, long long spread, float alpha,
                         std::vector<TexParticle>& out) {
    out.clear();
    if (!rgb || width <= 0 || height <= 0) return;
    // A negative spread means its size; 0 leaves every offset at 0.
    const long long s = spread < 0 ? -spread : spread;
    const uint32_t modulus = static_cast<uint32_t>(std::min<long long>(s, 0xFFFFFFFFLL));
    // The clamp is applied before the byte cast. An alpha of 1.2 gives 306, which is clamped to
    // 255.
    const uint8_t a = static_cast<uint8_t>(std::clamp(alpha * 255.0f, 0.0f, 255.0f));
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const uint8_t* px = rgb + (static_cast<size_t>(row) * width + column) * 3;
            // Integer average: (62 + 40 + 50) / 3 = 50 is not above 50 and is skipped, while (63 +
            // 40 + 50) / 3 = 51 is kept.
            if ((px[0] + px[1] + px[2]) / 3 <= TEX_PARTICLE_THRESHOLD) continue;
            TexParticle p;
            for (float& o : p.offset) {
                // The sign and the magnitude are drawn for each of the three components even when
                // the modulus is 0. The generator therefore advances six times per particle
                // whatever the spread.
                const int sign = rand_mwc_sign();
                const uint32_t magnitude = rand_mwc_mod(modulus);
                o = static_cast<float>(magnitude) * sign;
            }
            // The first position is the raw offset. tex_particles_place overwrites it every frame.
            for (int k = 0; k < 3; ++k) p.pos[k] = p.offset[k];
            p.column = static_cast<uint16_t>(column);
            p.row = static_cast<uint16_t>(row);
            p.colour[0] = px[0];
            p.colour[1] = px[1];
            p.colour[2] = px[2];
            p.colour[3] = a;
            out.push_back(p);
        }
    }
}

float tex_particles_easing(float run_time, float duration, bool assemble) {
    float c = duration > 0 ? run_time / duration : 1.0f;
    // When assembling, f runs from 1 at the start (full offset) down to 0 at the end (picture
    // assembled). When not assembling, c is flipped so f runs from 0 to 1.
    if (!assemble) c = 1 - c;
    return (std::cos(static_cast<float>(M_PI) * c) + 1) * 0.5f;
}

uint8_t tex_particles_alpha(float start, float end, float run_time, float duration) {
    // Linear from start to end over the duration. With start 0, end 1, duration 4 and run_time 1,
    // a is 0.25, giving 63.75 and the byte 63.
    const float a = duration > 0 ? start + (end - start) / duration * run_time : end;
    const float byte = a * 255.0f;
    // The negated test maps NaN and negative values to 0.
    if (!(byte > 0)) return 0;
    if (byte >= 255.0f) return 255;
    return static_cast<uint8_t>(byte);
}

void tex_particles_place(std::vector<TexParticle>& set, float spacing, float half_width, float half_height, float f,
                         uint8_t alpha) {
    for (TexParticle& p : set) {
        // Rows go along x and columns along y. The particleTex exec hook rotates by -90 degrees
        // about z, which sends columns to +x and rows to -y. Subtracting half the extent centres
        // the picture on the origin.
        p.pos[0] = spacing * p.row + f * p.offset[0] - half_height;
        p.pos[1] = spacing * p.column + f * p.offset[1] - half_width;
        p.pos[2] = f * p.offset[2];
        p.colour[3] = alpha;
    }
}

void brush_quads(const std::vector<TexParticle>& set, const float (&right)[3], const float (&up)[3],
                 std::vector<BrushVertex>& out) {
    // Four vertices per particle are written through a raw pointer, so the vector is sized to
    // exactly that first.
    out.resize(set.size() * 4);
    const float sr[4] = {-1, 1, 1, -1}, su[4] = {1, 1, -1, -1};
    const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    BrushVertex* v = out.data();
    for (const TexParticle& p : set) {
        for (int corner = 0; corner < 4; ++corner, ++v) {
            v->st[0] = st[corner][0];
            v->st[1] = st[corner][1];
            for (int k = 0; k < 4; ++k) v->rgba[k] = p.colour[k];
            for (int k = 0; k < 3; ++k) v->xyz[k] = p.pos[k] + sr[corner] * right[k] + su[corner] * up[k];
        }
    }
}
