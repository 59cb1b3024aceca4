// Placement matrices and the billboard particles' motion (no GL).
#include <algorithm>
#include <cmath>

#include "scene3d/objects.h"
#include "scene3d/scene.h"

// The order matters: placement_resolve gives indices 6 to 8 (the scales) a start value of 1, and
// placement_matrix reads v[0..8] in this same order.
const char* const placement_var_names[PLACEMENT_VAR_COUNT] = {"tx", "ty", "tz", "rx", "ry",
                                                              "rz", "sx", "sy", "sz"};

// The stored addresses let prepare_object read the results with no name lookup; a null address is
// read there as the default.
void placement_resolve(PlacedExpression& e) {
    for (int i = 0; i < PLACEMENT_VAR_COUNT; ++i) {
        const double initial = i >= 6 ? 1.0 : 0.0;
        e.vars[i] = expr_holder_variable(e.holder, placement_var_names[i], initial);
        // The parser enters every name it reads as 0; before any evaluation a
        // scale must read 1 all the same.
        if (e.vars[i]) *e.vars[i] = initial;
    }
}

namespace {

using Mat = double[16];

// r = a . b, column-major.
void mat_mul(const Mat& a, const Mat& b, Mat& r) {
    // The product is built in a temporary, so r may be the same array as a or b, as in
    // placement_matrix's mat_mul(m, r, m).
    Mat t;
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            double s = 0;
            // Element (row, column) lives at column * 4 + row: a[k * 4 + row] walks row `row` of
            // a, and b[c * 4 + k] walks column c of b.
            for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[c * 4 + k];
            t[c * 4 + row] = s;
        }
    }
    for (int i = 0; i < 16; ++i) r[i] = t[i];
}

void mat_identity(Mat& m) {
    // Indices 0, 5, 10 and 15 form the diagonal of the 4x4 matrix.
    for (int i = 0; i < 16; ++i) m[i] = i % 5 == 0 ? 1.0 : 0.0;
}

// Rotation by `degrees` about the unit axis `axis` (0 x, 1 y, 2 z).
void mat_rotation(double degrees, int axis, Mat& m) {
    mat_identity(m);
    const double a = degrees * M_PI / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    // i and j are the other two axes in cyclic order: axis 0 gives y, z; axis 1 gives z, x; axis 2
    // gives x, y. Example for z: m[0] = m[5] = c, m[1] = s, m[4] = -s, a counter-clockwise turn.
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    m[i * 4 + i] = c;
    m[j * 4 + j] = c;
    m[i * 4 + j] = s;   // column i, row j
    m[j * 4 + i] = -s;  // column j, row i
}

}  // namespace

void placement_matrix(const double (&v)[PLACEMENT_VAR_COUNT], double (&m)[16]) {
    mat_identity(m);
    // The translation goes in the last column, and the rotations and scale are multiplied on the
    // right, so a vertex is scaled, then turned about z, y and x, then translated.
    m[12] = v[0];
    m[13] = v[1];
    m[14] = v[2];
    for (int axis = 0; axis < 3; ++axis) {
        Mat r;
        mat_rotation(v[3 + axis], axis, r);
        mat_mul(m, r, m);
    }
    Mat s;
    mat_identity(s);
    // Example: scales (2, 1, 1), with no turn or shift, leave the identity except m[0] = 2.
    s[0] = v[6];
    s[5] = v[7];
    s[10] = v[8];
    mat_mul(m, s, m);
}

std::unique_ptr<BillboardParticles> billboard_particles_new(int count, float size) {
    auto set = std::make_unique<BillboardParticles>();
    // A negative count becomes zero particles instead of a huge size_t.
    set->particles.resize(count > 0 ? static_cast<size_t>(count) : 0);
    set->size = size;
    return set;
}

void billboard_particles_update(float dt, BillboardParticles& set) {
    for (Particle& p : set.particles) {
        if (!p.alive) continue;
        // The position moves with the old velocity before the velocity takes the acceleration.
        for (int k = 0; k < 3; ++k) p.pos[k] += p.vel[k] * dt;
        for (int k = 0; k < 3; ++k) p.vel[k] += p.acc[k] * dt;
        p.life -= dt;
        if (p.life < 0) {
            p.alive = 0;
            continue;
        }
        // At the very end of its life the fade would divide by zero.
        if (p.life > 0) {
            // Example: alpha 1 and life 2 after subtracting dt = 0.5 gives alpha 1 - 0.25 = 0.75.
            p.colour[3] -= dt / p.life;
        } else {
            p.colour[3] = 0;
        }
    }
}

void deform_resolve(DeformFormula& f, bool compiled) {
    ExpressionHolder& h = f.holder;
    // The slots and the names pair by index; each resolved address is written into the formula's
    // field.
    double** const slots[] = {&f.x0, &f.y0, &f.z0, &f.x, &f.y, &f.z, &f.r, &f.n, &f.n0, &f.u0, &f.v0, &f.u, &f.v};
    const char* const names[] = {"x0", "y0", "z0", "x", "y", "z", "r", "n", "n0", "u0", "v0", "u", "v"};
    f.ready = compiled;
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
        *slots[i] = expr_holder_variable(h, names[i], 0.0);
        // ready stays true only if the formula compiled and all thirteen variables have addresses;
        // otherwise deform_scene returns EXPR_NOT_PARSED.
        f.ready = f.ready && *slots[i];
    }
}

void deform_reset(const Scene& reference, Scene& drawn) {
    // Only objects, and vertices, that both scenes have are copied; extra ones keep their
    // positions.
    const size_t objects = std::min(reference.objects.size(), drawn.objects.size());
    for (size_t i = 0; i < objects; ++i) {
        const SceneObject& ro = reference.objects[i];
        SceneObject& d = drawn.objects[i];
        const size_t count = std::min(ro.vertices.size(), d.vertices.size());
        for (size_t k = 0; k < count; ++k) {
            for (int c = 0; c < 3; ++c) d.vertices[k].pos[c] = ro.vertices[k].pos[c];
        }
    }
}

int deform_scene(DeformFormula& f, const Scene& reference, Scene& drawn) {
    if (!f.ready) return EXPR_NOT_PARSED;
    ExpressionHolder* h = &f.holder;
    int first_error = EXPR_OK;
    const size_t objects = std::min(reference.objects.size(), drawn.objects.size());
    for (size_t i = 0; i < objects; ++i) {
        const SceneObject& ro = reference.objects[i];
        SceneObject& d = drawn.objects[i];
        const int vertices = std::min(ro.vertex_count(), d.vertex_count());
        *f.n0 = ro.vertex_count();
        for (int k = 0; k < vertices; ++k) {
            const float* p0 = ro.vertices[k].pos;
            float* p = d.vertices[k].pos;
            // x, y and z come from the drawn positions, which still hold the last frame's result,
            // while x0, y0 and z0 are the rest shape; results therefore build on each other from
            // frame to frame.
            const double x = p[0], y = p[1], z = p[2];
            *f.x0 = p0[0];
            *f.y0 = p0[1];
            *f.z0 = p0[2];
            *f.x = x;
            *f.y = y;
            *f.z = z;
            *f.r = std::sqrt(x * x + y * y + z * z);
            *f.n = k;
            const int code = expr_holder_eval(h);
            // Evaluation goes on after an error and writes every result back; only the first error
            // code is kept.
            if (code != EXPR_OK && first_error == EXPR_OK) first_error = code;
            p[0] = static_cast<float>(*f.x);
            p[1] = static_cast<float>(*f.y);
            p[2] = static_cast<float>(*f.z);
        }
        const int faces = std::min(ro.face_count(), d.face_count());
        *f.n0 = ro.face_count();
        for (int fi = 0; fi < faces; ++fi) {
            const Face& rf = ro.faces[fi];
            Face& df = d.faces[fi];
            const int corners = std::min(rf.corner_count, df.corner_count);
            for (int m = 0; m < corners; ++m) {
                FaceCorner& c = df.corners[m];
                const float* p = d.vertices[c.vertex].pos;
                *f.x = p[0];
                *f.y = p[1];
                *f.z = p[2];
                *f.n = m;
                *f.u0 = rf.corners[m].u;
                *f.v0 = rf.corners[m].v;
                *f.u = c.u;
                *f.v = c.v;
                const int code = expr_holder_eval(h);
                if (code != EXPR_OK && first_error == EXPR_OK) first_error = code;
                // Only u and v are read back in this pass; whatever the formula puts in x, y or z
                // here is dropped.
                c.u = static_cast<float>(*f.u);
                c.v = static_cast<float>(*f.v);
            }
        }
    }
    return first_error;
}
