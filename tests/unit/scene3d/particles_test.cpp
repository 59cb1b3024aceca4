// The engine's random generator and the arithmetic of particleMatrix2 and
// particleTex.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scene3d/particles.h"
#include "scene3d/scene.h"

namespace {

SceneObject object_with(const std::vector<std::array<float, 3>>& points) {
    SceneObject o;
    for (const auto& p : points) {
        Vertex v{};
        v.pos[0] = p[0];
        v.pos[1] = p[1];
        v.pos[2] = p[2];
        o.vertices.push_back(v);
    }
    return o;
}

// A compiled update formula, resolved.
void compile(MatrixUpdateFormula& f, const char* text) {
    f.place.holder.text = text;
    ASSERT_EQ(expr_holder_compile(&f.place.holder, nullptr), EXPR_OK) << text;
    matrix_formula_resolve(f, true);
    ASSERT_TRUE(f.ready);
}

}  // namespace

// The first three numbers from the default seeds, the seeds' zero rule and
// a seed of our own worked through by hand: z = 23553, w = 2 * 24699.
TEST(RandMwc, SequenceAndSeeding) {
    rand_mwc_seed(0, 0);
    const uint32_t first[3] = {rand_mwc(), rand_mwc(), rand_mwc()};
    EXPECT_EQ(first[0], 1724332705u);
    EXPECT_EQ(first[1], 3976122u);
    EXPECT_EQ(first[2], 3039582326u);
    rand_mwc_seed(RAND_MWC_SEED_Z, RAND_MWC_SEED_W);
    EXPECT_EQ(rand_mwc(), first[0]);
    rand_mwc_seed(1, 2);
    EXPECT_EQ(rand_mwc(), (23553u << 16) + 49398u);
    // A zero word takes its default seed, the other word stays as given.
    rand_mwc_seed(0, 2);
    const uint32_t z_default = rand_mwc();
    rand_mwc_seed(RAND_MWC_SEED_Z, 2);
    EXPECT_EQ(rand_mwc(), z_default);
    // Signs are +1 or -1 from the lowest bit.
    rand_mwc_seed(0, 0);
    EXPECT_EQ(rand_mwc_sign(), -1);  // 1724332705 is odd
    EXPECT_EQ(rand_mwc_sign(), 1);   // 3976122 is even
    EXPECT_EQ(rand_mwc_mod(1000), 3039582326u % 1000);
    EXPECT_EQ(rand_mwc_mod(0), 0u);
}

// rate x time step, truncated; the initial particles once per activation;
// nothing while paused (time step 0) or for nonsense rates.
TEST(MatrixEmission, CountsPerFrame) {
    const struct {
        double rate, initial, step;
        bool first;
        long long want;
    } cases[] = {
        {30, 0, 1.0 / 60, false, 0},    {150, 0, 1.0 / 60, false, 2},  {150, 100, 1.0 / 60, false, 2},
        {150, 100, 1.0 / 60, true, 102}, {0, 100, 1.0 / 60, true, 100}, {150, 100, 0, false, 0},
        {-150, 0, 1.0 / 60, false, 0},  {NAN, 0, 1.0 / 60, false, 0},  {1e300, 0, 1.0, false, 1LL << 40},
    };
    for (const auto& c : cases) {
        bool first = c.first;
        EXPECT_EQ(matrix_emission_count(c.rate, c.initial, c.step, first), c.want) << c.rate << " " << c.step;
        EXPECT_FALSE(first);
    }
    // Three frames at 60 fps with rate 150 and 100 initial particles, twice
    // (a new activation between).
    MatrixParticles set;
    const SceneObject emitter = object_with({{1, 2, 3}});
    for (int activation = 0; activation < 2; ++activation) {
        set.reset();
        std::vector<int> counts;
        for (int frame = 0; frame < 3; ++frame) {
            const long long n = matrix_emission_count(150, 100, 1.0 / 60, set.first_emission);
            matrix_emit(set, n, &emitter, 0);
            counts.push_back(set.count());
        }
        EXPECT_EQ(counts, (std::vector<int>{102, 104, 106}));
    }
}

// New particles go to the end, at vertices picked by the formula language's
// generator, with life 1, size 1 and the birth time.
TEST(MatrixEmission, ParticlesAtEmitterVertices) {
    const SceneObject emitter = object_with({{1, 0, 0}, {0, 2, 0}, {0, 0, 3}, {4, 4, 4}});
    MatrixParticles set;
    expr_rand_seed(1);
    const int picks[3] = {expr_rand_next() % 4, expr_rand_next() % 4, expr_rand_next() % 4};
    EXPECT_NE(picks[0], picks[1]);
    expr_rand_seed(1);
    EXPECT_EQ(matrix_emit(set, 2, &emitter, 0.5f), 0);
    EXPECT_EQ(matrix_emit(set, 1, &emitter, 0.75f), 0);
    ASSERT_EQ(set.count(), 3);
    for (int i = 0; i < 3; ++i) {
        const MatrixParticle& p = set.particles[i];
        const int pick = picks[i];
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(p.pos[k], emitter.vertices[pick].pos[k]) << i;
            EXPECT_EQ(p.birth[k], p.pos[k]) << i;
        }
        EXPECT_EQ(p.life, 1);
        EXPECT_EQ(p.size, 1);
        EXPECT_EQ(p.colour[3], 0);
        EXPECT_FLOAT_EQ(p.birth_time, i < 2 ? 0.5f : 0.75f);
    }
    // No vertices or no emitter: nothing, and nothing drawn from the generator.
    const SceneObject empty;
    expr_rand_seed(7);
    EXPECT_EQ(matrix_emit(set, 5, &empty, 0), 0);
    EXPECT_EQ(matrix_emit(set, 5, nullptr, 0), 0);
    EXPECT_EQ(set.count(), 3);
    expr_rand_seed(7);
    const int next = expr_rand_next();
    expr_rand_seed(7);
    matrix_emit(set, 1, &emitter, 0);
    expr_rand_seed(7);
    EXPECT_EQ(expr_rand_next(), next);
}

// A runaway rate stops at the cap; the rest is reported as dropped.
TEST(MatrixEmission, CapDropsTheRest) {
    const SceneObject emitter = object_with({{0, 0, 0}});
    MatrixParticles set;
    bool first = true;
    const long long n = matrix_emission_count(1e9, 0, 1.0 / 60, first);
    EXPECT_EQ(matrix_emit(set, n, &emitter, 0), n - MATRIX_PARTICLE_CAP);
    EXPECT_EQ(set.count(), MATRIX_PARTICLE_CAP);
    EXPECT_EQ(matrix_emit(set, 3, &emitter, 0), 3);
    EXPECT_EQ(set.count(), MATRIX_PARTICLE_CAP);
    set.reset();
    EXPECT_EQ(set.count(), 0);
    EXPECT_TRUE(set.first_emission);
    EXPECT_FALSE(set.cap_warned);
}

// The inputs of every particle (n counts dead ones too, count includes
// them) and its outputs read back; a particle set to life -1 stays counted
// but is neither updated nor drawn again.
TEST(MatrixUpdate, InputsOutputsAndDeadParticles) {
    const SceneObject emitter = object_with({{3, 4, 0}});
    MatrixParticles set;
    matrix_emit(set, 3, &emitter, 0);
    MatrixUpdateFormula f;
    compile(f, "x=px+1;y=n;z=count;red=age;green=r;blue=px0;alpha=1;size=2;life=if(equal(n,1),-1,1);");
    ASSERT_EQ(matrix_update(set, f, 0.5f), EXPR_OK);
    for (int i = 0; i < 3; ++i) {
        const MatrixParticle& p = set.particles[i];
        EXPECT_EQ(p.pos[0], 4) << i;
        EXPECT_EQ(p.pos[1], i) << i;
        EXPECT_EQ(p.pos[2], 3) << i;
        EXPECT_EQ(p.colour[0], 0.5) << i;
        EXPECT_EQ(p.colour[1], 5) << i;
        EXPECT_EQ(p.colour[2], 3) << i;
        EXPECT_EQ(p.size, 2) << i;
        EXPECT_EQ(p.life, i == 1 ? -1 : 1) << i;
    }
    matrix_emit(set, 1, &emitter, 0.5f);
    ASSERT_EQ(matrix_update(set, f, 0.5f), EXPR_OK);
    EXPECT_EQ(set.particles[0].pos[0], 5);
    EXPECT_EQ(set.particles[1].pos[0], 4);  // dead: left alone
    EXPECT_EQ(set.particles[2].pos[1], 2);
    EXPECT_EQ(set.particles[3].pos[1], 3);  // n counts the dead one
    EXPECT_EQ(set.particles[3].pos[2], 4);  // so does count
    std::vector<MatrixVertex> quads;
    const float right[3] = {1, 0, 0}, up[3] = {0, 1, 0};
    EXPECT_EQ(matrix_quads(set, right, up, 1, 1, 1, quads), 3);
    EXPECT_EQ(quads.size(), 12u);
}

// Outputs the formula never mentions leave the particle alone; a value
// assigned for one particle passes on to the next; a particle born later
// than the time given (a negative age) is not updated.
TEST(MatrixUpdate, AbsentOutputsPersistenceAndAge) {
    const SceneObject emitter = object_with({{1, 1, 1}});
    MatrixParticles set;
    matrix_emit(set, 2, &emitter, 0);
    matrix_emit(set, 1, &emitter, 2);
    MatrixUpdateFormula f;
    compile(f, "if(equal(n,0),red=0.25,0);green=n;");
    EXPECT_EQ(f.out[4], nullptr);  // x
    ASSERT_EQ(matrix_update(set, f, 1), EXPR_OK);
    EXPECT_EQ(set.particles[0].colour[0], 0.25);
    EXPECT_EQ(set.particles[1].colour[0], 0.25);
    EXPECT_EQ(set.particles[1].colour[1], 1);
    EXPECT_EQ(set.particles[2].colour[1], 0);  // age -1: not evaluated
    for (const MatrixParticle& p : set.particles) {
        EXPECT_EQ(p.pos[0], 1);
        EXPECT_EQ(p.size, 1);
        EXPECT_EQ(p.life, 1);
    }
}

// An evaluation error is returned (the first one) and the outputs are still
// read; a formula that did not compile updates nothing.
TEST(MatrixUpdate, Errors) {
    const SceneObject emitter = object_with({{0, 0, 0}});
    MatrixParticles set;
    matrix_emit(set, 2, &emitter, 0);
    MatrixUpdateFormula f;
    compile(f, "size=5;x=1/n;");
    EXPECT_EQ(matrix_update(set, f, 0), EXPR_DIVISION_BY_ZERO);
    EXPECT_EQ(set.particles[0].size, 5);
    EXPECT_EQ(set.particles[1].pos[0], 1);
    MatrixUpdateFormula broken;
    broken.place.holder.text = "x=(1;";
    EXPECT_NE(expr_holder_compile(&broken.place.holder, nullptr), EXPR_OK);
    matrix_formula_resolve(broken, false);
    EXPECT_EQ(matrix_update(set, broken, 0), EXPR_NOT_PARSED);
    MatrixParticles none;
    EXPECT_EQ(matrix_update(none, broken, 0), EXPR_OK);
}

// The generate formula's rate and initial particles; 0 for names it never
// mentions and after an error.
TEST(MatrixGenerate, RateAndInitial) {
    const struct {
        const char* text;
        int code;
        double rate, initial;
    } cases[] = {
        {"rate=150;initialParticles=100;", EXPR_OK, 150, 100},
        {"rate=30;", EXPR_OK, 30, 0},
        {"rate=30;initialParticles=1/0;", EXPR_DIVISION_BY_ZERO, 0, 0},
    };
    for (const auto& c : cases) {
        MatrixGenerateFormula g;
        g.holder.text = c.text;
        ASSERT_EQ(expr_holder_compile(&g.holder, nullptr), EXPR_OK);
        matrix_generate_resolve(g, true);
        double rate = -1, initial = -1;
        EXPECT_EQ(matrix_generate_eval(g, rate, initial), c.code) << c.text;
        EXPECT_EQ(rate, c.rate) << c.text;
        EXPECT_EQ(initial, c.initial) << c.text;
    }
}

// Quad corners: right scaled by size x aspect, up by size, texture
// coordinates over the viewport's part of the buffer.
TEST(MatrixQuads, CornersAndTextureExtent) {
    MatrixParticles set;
    MatrixParticle p;
    p.pos[0] = 10;
    p.pos[1] = 20;
    p.size = 2;
    p.life = 0.5;
    p.colour[0] = 0.25;
    p.colour[3] = 0.75;
    set.particles.push_back(p);
    p.life = 0;  // life 0: not drawn
    set.particles.push_back(p);
    std::vector<MatrixVertex> q;
    const float right[3] = {1, 0, 0}, up[3] = {0, 1, 0};
    ASSERT_EQ(matrix_quads(set, right, up, 1.5f, 0.625f, 0.5f, q), 1);
    const struct {
        float x, y, s, t;
    } want[4] = {{7, 22, 0, 0.5f}, {13, 22, 0.625f, 0.5f}, {13, 18, 0.625f, 0}, {7, 18, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(q[i].xyz[0], want[i].x) << i;
        EXPECT_FLOAT_EQ(q[i].xyz[1], want[i].y) << i;
        EXPECT_FLOAT_EQ(q[i].st[0], want[i].s) << i;
        EXPECT_FLOAT_EQ(q[i].st[1], want[i].t) << i;
        EXPECT_FLOAT_EQ(q[i].rgba[0], 0.25f);
        EXPECT_FLOAT_EQ(q[i].rgba[3], 0.75f);
    }
}

// Pixels whose mean (integer division) is above 50 become particles, in
// pixel order; each offset component draws its sign first, then its
// magnitude modulo the spread.
TEST(TexParticles, SelectionAndOffsets) {
    // 3 x 2 pixels, rows in stored order.
    const uint8_t rgb[] = {51, 51, 51, 50, 50, 50, 255, 0, 0, 0, 0, 0, 0, 0, 153, 10, 20, 30};
    std::vector<TexParticle> set;
    rand_mwc_seed(0, 0);
    tex_particles_build(rgb, 3, 2, 7, 0.5f, set);
    ASSERT_EQ(set.size(), 3u);
    const int where[3][2] = {{0, 0}, {2, 0}, {1, 1}};  // column, row
    rand_mwc_seed(0, 0);
    for (size_t i = 0; i < set.size(); ++i) {
        EXPECT_EQ(set[i].column, where[i][0]) << i;
        EXPECT_EQ(set[i].row, where[i][1]) << i;
        const uint8_t* px = rgb + (where[i][1] * 3 + where[i][0]) * 3;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(set[i].colour[k], px[k]) << i;
        EXPECT_EQ(set[i].colour[3], 127);
        for (int k = 0; k < 3; ++k) {
            const int sign = (rand_mwc() & 1) ? -1 : 1;
            const float magnitude = static_cast<float>(rand_mwc() % 7);
            EXPECT_EQ(set[i].offset[k], sign * magnitude) << i << " " << k;
            EXPECT_EQ(set[i].pos[k], set[i].offset[k]);
        }
    }
    // A spread of 0 gives no offsets but draws as many numbers.
    rand_mwc_seed(0, 0);
    tex_particles_build(rgb, 3, 2, 0, 1, set);
    for (const TexParticle& p : set) {
        for (float o : p.offset) EXPECT_EQ(o, 0);
        EXPECT_EQ(p.colour[3], 255);
    }
    const uint32_t after = rand_mwc();
    rand_mwc_seed(0, 0);
    for (int i = 0; i < 18; ++i) rand_mwc();
    EXPECT_EQ(rand_mwc(), after);
}

// The cosine easing in both directions, and the alpha byte.
TEST(TexParticles, EasingAndAlpha) {
    const struct {
        float run_time, duration;
        bool assemble;
        float f;
    } cases[] = {
        {0, 4, true, 1}, {4, 4, true, 0}, {2, 4, true, 0.5f}, {1, 4, true, 0.853553f},
        {0, 4, false, 0}, {4, 4, false, 1}, {2, 4, false, 0.5f}, {1, 4, false, 0.146447f}, {3, 0, true, 0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(tex_particles_easing(c.run_time, c.duration, c.assemble), c.f, 1e-5)
            << c.run_time << " " << c.duration << " " << c.assemble;
    }
    EXPECT_EQ(tex_particles_alpha(0, 1, 0, 2), 0);
    EXPECT_EQ(tex_particles_alpha(0, 1, 1, 2), 127);
    EXPECT_EQ(tex_particles_alpha(1, 0.5f, 2, 2), 127);
    EXPECT_EQ(tex_particles_alpha(2, 3, 1, 2), 255);
    EXPECT_EQ(tex_particles_alpha(-1, 0, 0, 2), 0);
}

// Rows along x and columns along y (the draw turns them by -90 degrees),
// centred by the half sizes, offsets scaled by the easing.
TEST(TexParticles, PlacementAndQuads) {
    std::vector<TexParticle> set(1);
    set[0].row = 3;
    set[0].column = 5;
    set[0].offset[0] = 10;
    set[0].offset[1] = -20;
    set[0].offset[2] = 4;
    set[0].colour[0] = 200;
    tex_particles_place(set, 0.5f, 4, 2, 0.25f, 99);
    EXPECT_FLOAT_EQ(set[0].pos[0], 0.5f * 3 + 2.5f - 2);
    EXPECT_FLOAT_EQ(set[0].pos[1], 0.5f * 5 - 5 - 4);
    EXPECT_FLOAT_EQ(set[0].pos[2], 1);
    EXPECT_EQ(set[0].colour[3], 99);
    std::vector<BrushVertex> q;
    const float right[3] = {2, 0, 0}, up[3] = {0, 3, 0};
    brush_quads(set, right, up, q);
    ASSERT_EQ(q.size(), 4u);
    const float want[4][4] = {{-2, 3, 0, 0}, {2, 3, 1, 0}, {2, -3, 1, 1}, {-2, -3, 0, 1}};  // dx dy s t
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(q[i].xyz[0], set[0].pos[0] + want[i][0]) << i;
        EXPECT_FLOAT_EQ(q[i].xyz[1], set[0].pos[1] + want[i][1]) << i;
        EXPECT_EQ(q[i].st[0], want[i][2]) << i;
        EXPECT_EQ(q[i].st[1], want[i][3]) << i;
        EXPECT_EQ(q[i].rgba[0], 200);
        EXPECT_EQ(q[i].rgba[3], 99);
    }
}

// 10 particles a second over 5 s: 50 particles. After 1.05 s particles 0 to
// 10 are released, each at the path position of its release time (the walk
// stops once the path time 1.1 exceeds 1.05); the head is where the walk
// last evaluated the path.
TEST(Pathway, ReleaseAlongThePath) {
    EXPECT_EQ(pathway_particle_count(5, 10), 50);
    EXPECT_EQ(pathway_particle_count(5, 0), 0);
    EXPECT_EQ(pathway_particle_count(5, -3), 0);
    EXPECT_EQ(pathway_particle_count(100, 1e9f), MATRIX_PARTICLE_CAP);
    auto set = billboard_particles_new(pathway_particle_count(5, 10), 1);
    std::vector<float> times;
    auto path = [&](float time, float* out) {
        times.push_back(time);
        out[0] = time * 2;
        out[1] = -time;
        out[2] = 7;
    };
    float head[3] = {};
    pathway_release(*set, 10, 1.05f, path, head);
    ASSERT_EQ(times.size(), 11u);
    for (int i = 0; i < 50; ++i) {
        const Particle& p = set->particles[i];
        EXPECT_EQ(p.alive, i <= 10 ? 1 : 0) << i;
        if (i > 10) continue;
        EXPECT_NEAR(p.pos[0], i * 0.2f, 1e-5) << i;
        EXPECT_NEAR(p.pos[1], -i * 0.1f, 1e-5) << i;
        EXPECT_EQ(p.pos[2], 7);
    }
    EXPECT_NEAR(head[0], 2, 1e-5);
    // A released particle stays where it went; the walk starts again from 0.
    set->particles[0].pos[0] = 99;
    times.clear();
    pathway_release(*set, 10, 0.15f, path, head);
    EXPECT_EQ(times.size(), 2u);
    EXPECT_EQ(set->particles[0].pos[0], 99);
    // Before the start, or without a rate: nothing.
    times.clear();
    pathway_release(*set, 10, -0.5f, path, head);
    pathway_release(*set, 0, 3, path, head);
    EXPECT_TRUE(times.empty());
}

// The reset draws, particle by particle, three signs (z, y, x) and then
// three magnitudes (z, y, x) from rand_mwc.
TEST(Pathway, ResetDrawOrder) {
    auto set = billboard_particles_new(3, 1);
    set->particles[1].alive = 1;
    set->particles[1].vel[0] = 5;
    const float colour[3] = {0.25f, 0.5f, 0.75f};
    rand_mwc_seed(0, 0);
    pathway_reset(*set, colour);
    rand_mwc_seed(0, 0);
    for (const Particle& p : set->particles) {
        int sign[3];
        for (int k = 2; k >= 0; --k) sign[k] = (rand_mwc() & 1) ? -1 : 1;
        for (int k = 2; k >= 0; --k) {
            EXPECT_FLOAT_EQ(p.acc[k], static_cast<float>(rand_mwc() % 100) * sign[k] * 0.002f) << k;
        }
        EXPECT_EQ(p.alive, 0);
        EXPECT_EQ(p.life, 1000);
        EXPECT_EQ(p.vel[0], 0);
        EXPECT_EQ(p.colour[2], 0.75f);
        EXPECT_EQ(p.colour[3], 1);
    }
}

// Glow passes by thickness: widths falling by 1, alphas rising to 1.
TEST(Ray, GlowPasses) {
    const struct {
        float thickness;
        std::vector<GlowPass> want;
    } cases[] = {
        {3, {{3, 1.0f / 3}, {2, 2.0f / 3}, {1, 1}}},
        {1, {{1, 1}}},
        {2.5f, {{2.5f, 0.4f}, {1.5f, 0.8f}, {0.5f, 1.2f}}},
        {0, {}},
        {-2, {}},
    };
    std::vector<GlowPass> passes;
    for (const auto& c : cases) {
        ray_glow_passes(c.thickness, passes);
        ASSERT_EQ(passes.size(), c.want.size()) << c.thickness;
        for (size_t k = 0; k < passes.size(); ++k) {
            EXPECT_FLOAT_EQ(passes[k].width, c.want[k].width) << c.thickness;
            EXPECT_FLOAT_EQ(passes[k].alpha, c.want[k].alpha) << c.thickness;
        }
    }
}

namespace {

RayState ray_between(int straight, int segments, float amplitude, float probability) {
    RayState ray;
    ray_setup(ray, straight, segments);
    const float values[10] = {0, 0, 0, 4, 8, 0, amplitude, 1, probability, 1};
    const float colour[3] = {1, 1, 1};
    ray_set_frame(ray, values, colour);
    return ray;
}

}  // namespace

// Straight bolts end at the end point and cross each division near the
// line; wandering bolts add the offsets up. With amplitude 0 both are the
// straight line.
TEST(Ray, Bolts) {
    std::vector<RaySegment> segs;
    RayState calm = ray_between(0, 4, 0, 0);
    ray_bolt(calm, segs);
    ASSERT_EQ(segs.size(), 4u);
    for (int j = 0; j < 4; ++j) {
        EXPECT_FLOAT_EQ(segs[j].from[0], j);
        EXPECT_FLOAT_EQ(segs[j].to[1], 2 * (j + 1));
    }
    RayState straight = ray_between(1, 4, 1, 0);
    RayState wandering = ray_between(0, 4, 1, 0);
    for (int frame = 0; frame < 5; ++frame) {
        ray_bolt(straight, segs);
        EXPECT_EQ(segs.back().to[0], 4);
        EXPECT_EQ(segs.back().to[1], 8);
        for (int j = 0; j < 3; ++j) {
            EXPECT_FLOAT_EQ(segs[j].to[0], j + 1 + straight.offsets[j][0]);
            EXPECT_EQ(segs[j + 1].from[0], segs[j].to[0]);
        }
        ray_bolt(wandering, segs);
        float sum = 0;
        for (int j = 0; j < 4; ++j) sum += wandering.offsets[j][0];
        EXPECT_NEAR(segs.back().to[0], 4 + sum, 1e-4);
    }
    // The jitter wanders: after five frames the end of the wandering bolt has moved.
    EXPECT_NE(segs.back().to[0], 4);
    // Fewer than one segment: nothing.
    RayState none = ray_between(1, 0, 1, 2);
    ray_bolt(none, segs);
    EXPECT_TRUE(segs.empty());
}

// Probability 0 never re-randomises: the offsets only move by the jitter (at
// most 0.099 x amplitude a frame); above 1, every bolt starts from fresh
// offsets (at most 0.999 x amplitude) plus one jitter.
TEST(Ray, ReRandomising) {
    std::vector<RaySegment> segs;
    RayState never = ray_between(0, 3, 10, 0);
    RayState always = ray_between(0, 3, 10, 1.5f);
    rand_mwc_seed(0, 0);
    for (int frame = 0; frame < 20; ++frame) {
        const auto before = never.offsets;
        ray_bolt(never, segs);
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 3; ++k) EXPECT_LE(std::fabs(never.offsets[j][k] - before[j][k]), 0.99f + 1e-4f);
        }
        ray_bolt(always, segs);
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 3; ++k) EXPECT_LE(std::fabs(always.offsets[j][k]), 9.99f + 0.99f + 1e-4f);
        }
    }
    // The jitter alone drifted `never` away from its start (all 0).
    float drift = 0;
    for (const auto& o : never.offsets) drift += std::fabs(o[0]) + std::fabs(o[1]) + std::fabs(o[2]);
    EXPECT_GT(drift, 1.0f);
    // Re-randomising draws a sign, then a magnitude, per component.
    RayState r = ray_between(0, 2, 2, 0);
    rand_mwc_seed(0, 0);
    ray_rerandomise(r);
    rand_mwc_seed(0, 0);
    for (int j = 0; j < 2; ++j) {
        for (int k = 0; k < 3; ++k) {
            const int sign = (rand_mwc() & 1) ? -1 : 1;
            EXPECT_FLOAT_EQ(r.offsets[j][k], static_cast<float>(rand_mwc() % 1000) * 2 * sign * 0.001f);
        }
    }
}

// Every face of the sky box lies in one plane of the box (x, y or z at +10
// or -10), the six faces take the six planes once, and every face gives its
// corners the same four texture coordinates, just inside the picture.
TEST(Skybox, CornerAndFaceTables) {
    auto box = skybox_make(42);
    bool planes[3][2] = {};
    for (const Skybox::Face& f : box->faces) {
        EXPECT_EQ(f.slot, 42);
        int axis = -1;
        for (int k = 0; k < 3; ++k) {
            bool same = true;
            for (int c = 1; c < 4; ++c) same = same && box->corners[f.corners[c]][k] == box->corners[f.corners[0]][k];
            if (same) axis = k;
        }
        ASSERT_GE(axis, 0);
        const int side = box->corners[f.corners[0]][axis] > 0;
        EXPECT_FALSE(planes[axis][side]);
        planes[axis][side] = true;
        const float st[4][2] = {{0.99f, 0.99f}, {0.01f, 0.99f}, {0.01f, 0.01f}, {0.99f, 0.01f}};
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(f.st[c][0], st[c][0]);
            EXPECT_EQ(f.st[c][1], st[c][1]);
        }
    }
    for (const auto& c : box->corners) {
        for (float v : c) EXPECT_EQ(std::fabs(v), 10);
    }
    EXPECT_EQ(box->faces[0].corners[0], 2);
    EXPECT_EQ(box->faces[5].corners[3], 1);
}

TEST(Skybox, MacroBoxAlpha) {
    EXPECT_FLOAT_EQ(macrobox_alpha(0, 1, 1, 4, false, 0.5f), 0.25f);
    EXPECT_FLOAT_EQ(macrobox_alpha(0, 1, 1, 4, true, 0.5f), 0.125f);
    EXPECT_FLOAT_EQ(macrobox_alpha(1, 0.5f, 2, 0, false, 0), 0.5f);
    EXPECT_FLOAT_EQ(macrobox_angle(3, 2), 55);
}
