// The arithmetic of pathway, ray and macroBox (no GL).
#include <algorithm>
#include <cmath>

#include "scene3d/particles.h"

// ---------------------------------------------------------------------------
// pathway
// ---------------------------------------------------------------------------

int pathway_particle_count(float duration, float rate) {
    // A zero, negative or NaN rate fails this test, since NaN fails every comparison, and yields
    // no particles at all.
    if (!(rate > 0)) return 0;
    // The product, for example 4 s at 30 a second giving 120, goes through truncate_clamped with
    // MATRIX_PARTICLE_CAP as its limit.
    const long long n = truncate_clamped(static_cast<double>(duration * rate), MATRIX_PARTICLE_CAP);
    // A negative duration would give a negative product; it is floored to zero here.
    return static_cast<int>(std::max(0LL, n));
}

void pathway_reset(BillboardParticles& set, const float (&colour)[3]) {
    for (Particle& p : set.particles) {
        p.colour[0] = colour[0];
        p.colour[1] = colour[1];
        p.colour[2] = colour[2];
        p.colour[3] = 1;
        for (int k = 0; k < 3; ++k) p.pos[k] = p.vel[k] = 0;
        int sign[3];
        // All three signs are drawn before any magnitude, z first, so the sequence of draws from
        // the shared generator fixes which value lands where; reordering these loops changes every
        // trail for a given seed.
        for (int k = 2; k >= 0; --k) sign[k] = rand_mwc_sign();
        // Each component lies in [-0.198, 0.198]: rand_mwc_mod(100) gives 0..99, and 99 * 0.002 =
        // 0.198.
        for (int k = 2; k >= 0; --k) p.acc[k] = static_cast<float>(rand_mwc_mod(100)) * sign[k] * 0.002f;
        // Dead particles are the ones pathway_release still has to place at the path's head.
        p.alive = 0;
        p.life = 1000;
        p.texture = 0;
    }
}

// Walks the particles in order, sampling the path at tau = 0, 1/rate, 2/rate and so on, and stops
// once tau passes run_time. With rate 10 and run_time 0.25 it samples 0, 0.1 and 0.2, so three
// particles are out; `head` is left at the last sample.
void pathway_release(BillboardParticles& set, float rate, float run_time,
                     const std::function<void(float time, float* out)>& path, float (&head)[3]) {
    // On a negative or NaN run time, a non-positive rate or an empty set, nothing is released and
    // `head` keeps its value.
    if (!(run_time >= 0) || !(rate > 0) || set.particles.empty()) return;
    const float step = 1.0f / rate;
    float tau = 0;
    // Leaves room for sixteen values from the path callback; only the first three are read.
    float out[16] = {head[0], head[1], head[2]};
    for (Particle& p : set.particles) {
        path(tau, out);
        for (int k = 0; k < 3; ++k) head[k] = out[k];
        // Particles already alive keep drifting from where they are; only a newly released one
        // jumps to the head.
        if (!p.alive) {
            p.alive = 1;
            for (int k = 0; k < 3; ++k) p.pos[k] = head[k];
        }
        tau += step;
        if (tau > run_time) break;
    }
}

// ---------------------------------------------------------------------------
// ray
// ---------------------------------------------------------------------------

void ray_setup(RayState& ray, int straight, int segments) {
    ray.straight = straight;
    // With segments held to 0..RAY_SEGMENT_CAP, the offsets vector gets segments + 1 entries, all
    // zero before they are randomised.
    ray.segments = std::clamp(segments, 0, RAY_SEGMENT_CAP);
    ray.offsets.assign(static_cast<size_t>(ray.segments) + 1, {0.0f, 0.0f, 0.0f});
    ray_rerandomise(ray);
}

void ray_rerandomise(RayState& ray) {
    // Only the first `segments` offsets are redrawn; the extra last entry stays zero.
    for (int j = 0; j < ray.segments; ++j) {
        for (float& o : ray.offsets[j]) {
            const int sign = rand_mwc_sign();
            // Each component is amplitude times a value in [-0.999, 0.999].
            o = static_cast<float>(rand_mwc_mod(1000)) * ray.amplitude * sign * 0.001f;
        }
    }
}

// `v` carries start (0..2), end (3..5), amplitude, thickness, probability and the bolt count (9);
// only three colour components are read.
void ray_set_frame(RayState& ray, const float* v, const float* colour) {
    for (int k = 0; k < 3; ++k) {
        ray.start[k] = v[k];
        ray.end[k] = v[3 + k];
        ray.colour[k] = colour[k];
    }
    ray.amplitude = v[6];
    ray.thickness = v[7];
    ray.probability = v[8];
    // The bolt count is truncated and limited to 2^30.
    ray.rays = static_cast<int>(truncate_clamped(v[9], 1LL << 30));
}

void ray_glow_passes(float thickness, std::vector<GlowPass>& out) {
    out.clear();
    // There is one pass per started unit of thickness. Thickness 2.5 gives widths 2.5, 1.5, 0.5
    // with alphas 0.4, 0.8, 1.2; a thickness of zero or less gives no passes.
    for (int k = 1; static_cast<float>(k - 1) < thickness; ++k) {
        out.push_back({thickness - static_cast<float>(k - 1), static_cast<float>(k) / thickness});
    }
}

void ray_bolt(RayState& ray, std::vector<RaySegment>& out) {
    out.clear();
    // The draw lies in 0..0.999, so a probability of 1 or more redraws the offsets on every bolt
    // and one of 0 or less never does.
    if (static_cast<float>(rand_mwc_mod(1000)) * 0.001f < ray.probability) ray_rerandomise(ray);
    if (ray.segments < 1) return;
    const float n = static_cast<float>(ray.segments);
    float current[3] = {ray.start[0], ray.start[1], ray.start[2]};
    for (int j = 1; j <= ray.segments; ++j) {
        std::array<float, 3>& offset = ray.offsets[j - 1];
        for (float& o : offset) {
            const int sign = rand_mwc_sign();
            // The drift builds up from bolt to bolt, because the offsets live in `ray`.
            o += static_cast<float>(rand_mwc_mod(100)) * ray.amplitude * sign * 0.001f;
        }
        RaySegment s;
        for (int k = 0; k < 3; ++k) {
            s.from[k] = current[k];
            const float span = ray.end[k] - ray.start[k];
            if (ray.straight) {
                // The last joint is pinned to `end` so a straight bolt always reaches it. With
                // start 0, end 10 and two segments, joint 1 sits at 5 plus its offset and joint 2
                // at exactly 10.
                s.to[k] = j == ray.segments ? ray.end[k] : ray.start[k] + span * j / n + offset[k];
            } else {
                // Here each joint adds to the previous one, so the offsets add up and the far end
                // wanders away from `end`.
                s.to[k] = current[k] + span / n + offset[k];
            }
            current[k] = s.to[k];
        }
        out.push_back(s);
    }
}

// ---------------------------------------------------------------------------
// The sky box
// ---------------------------------------------------------------------------

const float skybox_corners[8][3] = {
    {10, -10, 10}, {10, -10, -10}, {-10, -10, -10}, {-10, -10, 10},
    {10, 10, 10},  {10, 10, -10},  {-10, 10, -10},  {-10, 10, 10},
};

// Each face lists four indices into skybox_corners, paired in order with skybox_tex_coords.
const int skybox_face_corners[6][4] = {
    {2, 1, 0, 3}, {5, 6, 7, 4}, {6, 2, 3, 7}, {1, 5, 4, 0}, {0, 4, 7, 3}, {2, 6, 5, 1},
};

// Just inside the picture, so that no face shows its neighbour's edge.
const float skybox_tex_coords[4][2] = {{0.99f, 0.99f}, {0.01f, 0.99f}, {0.01f, 0.01f}, {0.99f, 0.01f}};

// All six faces share the one texture slot.
std::unique_ptr<Skybox> skybox_make(int slot) {
    auto box = std::make_unique<Skybox>();
    for (int c = 0; c < 8; ++c) {
        for (int k = 0; k < 3; ++k) box->corners[c][k] = skybox_corners[c][k];
    }
    for (int f = 0; f < 6; ++f) {
        Skybox::Face& face = box->faces[f];
        for (int c = 0; c < 4; ++c) {
            face.corners[c] = skybox_face_corners[f][c];
            face.st[c][0] = skybox_tex_coords[c][0];
            face.st[c][1] = skybox_tex_coords[c][1];
        }
        face.slot = slot;
    }
    return box;
}

float macrobox_alpha(float start, float end, float run_time, float duration, bool use_beat, float beat) {
    // run_time / duration is not clamped, so past the duration the alpha extrapolates. Start 0,
    // end 1, run time 2 and duration 4 give 0.5; a duration of zero or less gives `end`.
    float alpha = duration > 0 ? start + (end - start) * (run_time / duration) : end;
    if (use_beat) alpha *= beat;
    return alpha;
}
