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
