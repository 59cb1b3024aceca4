// Formula placement of objects, formula deformation of scenes and the
// billboard particles' motion.
#include <gtest/gtest.h>

#include <cmath>

#include "scene3d/objects.h"
#include "scene_bytes.h"

namespace {

struct Vec {
    double x, y, z;
};

Vec apply(const double (&m)[16], Vec p) {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

struct PlacementCase {
    const char* what;
    double vars[PLACEMENT_VAR_COUNT];  // tx ty tz rx ry rz sx sy sz
    Vec in, out;
};

}  // namespace

// Each case tells the order apart from its neighbours: the point is scaled
// first, then turned about z, y and x, then translated.
TEST(Placement, MatrixAppliesTranslateRotateXYZThenScale) {
    const PlacementCase cases[] = {
        {"defaults", {0, 0, 0, 0, 0, 0, 1, 1, 1}, {1, 2, 3}, {1, 2, 3}},
        {"scale before translate", {1, 2, 3, 0, 0, 0, 2, 3, 4}, {1, 1, 1}, {3, 5, 7}},
        {"x rotation", {0, 0, 0, 90, 0, 0, 1, 1, 1}, {0, 1, 0}, {0, 0, 1}},
        {"y rotation", {0, 0, 0, 0, 90, 0, 1, 1, 1}, {1, 0, 0}, {0, 0, -1}},
        {"z rotation", {0, 0, 0, 0, 0, 90, 1, 1, 1}, {1, 0, 0}, {0, 1, 0}},
        {"y turn before x turn", {0, 0, 0, 90, 90, 0, 1, 1, 1}, {1, 0, 0}, {0, 1, 0}},
        {"z turn before y turn", {0, 0, 0, 0, 90, 90, 1, 1, 1}, {0, 1, 0}, {0, 0, 1}},
        {"scale before rotation", {0, 0, 0, 0, 0, 90, 2, 1, 1}, {1, 0, 0}, {0, 2, 0}},
        {"all", {10, 0, -5, 0, 0, 90, 2, 1, 1}, {1, 0, 0}, {10, 2, -5}},
    };
    for (const PlacementCase& c : cases) {
        double m[16];
        placement_matrix(c.vars, m);
        const Vec r = apply(m, c.in);
        EXPECT_NEAR(r.x, c.out.x, 1e-12) << c.what;
        EXPECT_NEAR(r.y, c.out.y, 1e-12) << c.what;
        EXPECT_NEAR(r.z, c.out.z, 1e-12) << c.what;
        EXPECT_DOUBLE_EQ(m[15], 1.0) << c.what;
    }
}

// Variables a formula never assigns read 0 for translations and rotations
// and 1 for scales; the formula's own values persist between evaluations.
TEST(Placement, UnassignedVariablesAndPersistence) {
    PlacedExpression e;
    e.holder.text = "tx=tx+1;sy=sy*2;";
    ASSERT_EQ(expr_holder_compile(&e.holder, nullptr), EXPR_OK);
    placement_resolve(e);
    for (int i = 0; i < PLACEMENT_VAR_COUNT; ++i) {
        ASSERT_NE(e.vars[i], nullptr) << placement_var_names[i];
        EXPECT_EQ(*e.vars[i], i >= 6 ? 1.0 : 0.0) << placement_var_names[i];
    }
    ASSERT_EQ(expr_holder_eval(&e.holder), EXPR_OK);
    ASSERT_EQ(expr_holder_eval(&e.holder), EXPR_OK);
    EXPECT_EQ(*e.vars[0], 2.0);
    EXPECT_EQ(*e.vars[7], 4.0);
    EXPECT_EQ(*e.vars[6], 1.0);
    EXPECT_EQ(*e.vars[4], 0.0);
}

// A formula that failed to parse still has its nine variables to read.
TEST(Placement, FailedFormulaStillPlaces) {
    PlacedExpression e;
    e.holder.text = "tx=(1;";
    EXPECT_NE(expr_holder_compile(&e.holder, nullptr), EXPR_OK);
    placement_resolve(e);
    double v[PLACEMENT_VAR_COUNT];
    for (int i = 0; i < PLACEMENT_VAR_COUNT; ++i) {
        ASSERT_NE(e.vars[i], nullptr);
        v[i] = *e.vars[i];
    }
    double m[16];
    placement_matrix(v, m);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], i % 5 == 0 ? 1.0 : 0.0) << i;
}

TEST(BillboardParticles, NewSetIsZeroFilled) {
    auto set = billboard_particles_new(3, 0.25f);
    ASSERT_EQ(set->count(), 3);
    EXPECT_EQ(set->texture_count(), 0);
    EXPECT_EQ(set->size, 0.25f);
    for (const Particle& p : set->particles) {
        EXPECT_EQ(p.alive, 0);
        EXPECT_EQ(p.life, 0.0f);
        EXPECT_EQ(p.colour[3], 0.0f);
    }
    EXPECT_EQ(billboard_particles_new(-4, 1)->count(), 0);
}

// Position moves with the old velocity, velocity with the acceleration, life
// counts down and the alpha fades by dt / (new life).
TEST(BillboardParticles, UpdateMovesThenAgesThenFades) {
    auto set = billboard_particles_new(1, 1);
    Particle& p = set->particles[0];
    p = Particle{1, 0, {1, 2, 3}, {1, 0, -2}, {0, 4, 0}, 2.0f, {1, 1, 1, 1}};
    billboard_particles_update(0.5f, *set);
    EXPECT_EQ(p.alive, 1);
    EXPECT_FLOAT_EQ(p.pos[0], 1.5f);
    EXPECT_FLOAT_EQ(p.pos[1], 2.0f);
    EXPECT_FLOAT_EQ(p.pos[2], 2.0f);
    EXPECT_FLOAT_EQ(p.vel[1], 2.0f);
    EXPECT_FLOAT_EQ(p.life, 1.5f);
    EXPECT_FLOAT_EQ(p.colour[3], 1.0f - 0.5f / 1.5f);
}

TEST(BillboardParticles, LifeEndings) {
    struct Case {
        const char* what;
        int alive;
        float life, dt;
        int alive_after;
        float alpha_after;
    };
    const Case cases[] = {
        {"0.5 to -0.1 dies", 1, 0.5f, 0.6f, 0, 1.0f},
        {"exactly 0 lives, fully faded", 1, 0.5f, 0.5f, 1, 0.0f},
        {"dead particles stay as they are", 0, 0.5f, 0.1f, 0, 1.0f},
    };
    for (const Case& c : cases) {
        auto set = billboard_particles_new(2, 1);
        Particle& p = set->particles[1];
        p.alive = c.alive;
        p.life = c.life;
        p.vel[0] = 1;
        p.colour[3] = 1;
        billboard_particles_update(c.dt, *set);
        EXPECT_EQ(p.alive, c.alive_after) << c.what;
        EXPECT_FLOAT_EQ(p.colour[3], c.alpha_after) << c.what;
        EXPECT_EQ(set->particles[0].pos[0], 0.0f) << c.what;
        if (!c.alive) {
            EXPECT_EQ(p.pos[0], 0.0f) << c.what;
        }
    }
}

// ---------------------------------------------------------------------------
// Deforming a scene
// ---------------------------------------------------------------------------

namespace {

// One object: a triangle and a quad split into two triangles (4 vertices,
// 2 faces), with texture coordinates u = vertex number / 10, v = 0.5.
std::unique_ptr<Scene> deform_fixture() {
    const Bytes mesh = vertices3ds({1, 0, 0, 0, 2, 0, 0, 0, 3, 1, 1, 1}) + faces3ds({0, 1, 2, 1, 2, 3}) +
                       uvs3ds({0, 0.5f, 0.1f, 0.5f, 0.2f, 0.5f, 0.3f, 0.5f});
    const Bytes file = main3ds(chunk(0x4000, cstr("A") + chunk(0x4100, mesh)));
    return scene_from_bytes(reinterpret_cast<const uint8_t*>(file.data()), file.size());
}

struct Deform {
    DeformFormula f;
    explicit Deform(const char* text) {
        f.holder.text = text;
        deform_resolve(f, expr_holder_compile(&f.holder, nullptr) == EXPR_OK);
    }
};

float length(const float* p) { return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]); }

}  // namespace

// The vertex pass gives rest and current positions, the length, the vertex
// number and count; the corner pass gives the corner number, the face count
// and the rest and current coordinates. Outputs are read back each time.
TEST(DeformScene, VertexPassThenCornerPass) {
    auto ref = deform_fixture();
    auto drawn = deform_fixture();
    ASSERT_TRUE(ref && drawn);
    ASSERT_EQ(ref->objects[0].vertex_count(), 4);
    ASSERT_EQ(ref->objects[0].face_count(), 2);
    Deform d("x=x0+1;y=r;z=n0+n;u=u0+n;v=n0;");
    ASSERT_TRUE(d.f.ready);
    float r_before[4];
    for (int k = 0; k < 4; ++k) r_before[k] = length(drawn->objects[0].vertices[k].pos);
    ASSERT_EQ(deform_scene(d.f, *ref, *drawn), EXPR_OK);
    const SceneObject& o = drawn->objects[0];
    const SceneObject& r = ref->objects[0];
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(o.vertices[k].pos[0], r.vertices[k].pos[0] + 1) << k;
        EXPECT_FLOAT_EQ(o.vertices[k].pos[1], r_before[k]) << k;
        EXPECT_FLOAT_EQ(o.vertices[k].pos[2], 4.0f + k) << k;
    }
    for (int f = 0; f < 2; ++f) {
        for (int m = 0; m < 3; ++m) {
            EXPECT_FLOAT_EQ(o.faces[f].corners[m].u, r.faces[f].corners[m].u + m) << f << " " << m;
            EXPECT_FLOAT_EQ(o.faces[f].corners[m].v, 2.0f) << f << " " << m;
        }
    }
    // Again: positions start from the moved ones (y is the new length),
    // x from the rest shape.
    float r_moved[4];
    for (int k = 0; k < 4; ++k) r_moved[k] = length(o.vertices[k].pos);
    ASSERT_EQ(deform_scene(d.f, *ref, *drawn), EXPR_OK);
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(o.vertices[k].pos[0], r.vertices[k].pos[0] + 1) << k;
        EXPECT_FLOAT_EQ(o.vertices[k].pos[1], r_moved[k]) << k;
    }
    // The reset brings back the rest positions.
    deform_reset(*ref, *drawn);
    for (int k = 0; k < 4; ++k) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(o.vertices[k].pos[c], r.vertices[k].pos[c]);
    }
}

// A formula that assigns nothing leaves the scene as it is; an evaluation
// error is returned and the outputs are still read back.
TEST(DeformScene, UnassignedOutputsAndErrors) {
    auto ref = deform_fixture();
    auto drawn = deform_fixture();
    Deform idle("q=1;");
    ASSERT_EQ(deform_scene(idle.f, *ref, *drawn), EXPR_OK);
    for (int k = 0; k < 4; ++k) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(drawn->objects[0].vertices[k].pos[c], ref->objects[0].vertices[k].pos[c]);
        }
    }
    EXPECT_EQ(drawn->objects[0].faces[1].corners[2].u, ref->objects[0].faces[1].corners[2].u);
    Deform failing("x=x+1;y=1/(x-x);");
    EXPECT_EQ(deform_scene(failing.f, *ref, *drawn), EXPR_DIVISION_BY_ZERO);
    EXPECT_FLOAT_EQ(drawn->objects[0].vertices[0].pos[0], ref->objects[0].vertices[0].pos[0] + 1);
    // Scenes that do not match are deformed over what they share.
    auto other = std::make_unique<Scene>();
    EXPECT_EQ(deform_scene(failing.f, *other, *drawn), EXPR_OK);
    Deform unparsed("x=(;");
    EXPECT_FALSE(unparsed.f.ready);
    EXPECT_EQ(deform_scene(unparsed.f, *ref, *drawn), EXPR_NOT_PARSED);
}
