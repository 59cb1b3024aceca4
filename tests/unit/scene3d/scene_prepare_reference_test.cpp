// Preparation gives, bit for bit, what its steps give when done one after
// the other (reset; face normals and sums; averaging; tangents; tangent
// normalisation; transparent split), on generated scenes with every case the
// steps treat apart: quads, collinear faces, degenerate mappings, vertices no
// face uses, transparent faces, a second call after the vertices moved.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "scene_bytes.h"

namespace {

// ---------------------------------------------------------------------------
// The steps, one after the other
// ---------------------------------------------------------------------------

void unit_of(float* v) {
    // A zero vector is left as it is rather than divided by zero.
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len != 0)
        for (int k = 0; k < 3; k++) v[k] /= len;
}

// Each face's unit normal, from its first three corners, is added to every corner's vertex, and
// weight counts those faces. The sum is then scaled by 1/weight, and the average is not
// renormalised. Tangents come last, and only where the object has texture coordinates.
void reference_normals(SceneObject& o) {
    for (Vertex& v : o.vertices) {
        v.weight = 0;
        v.normal[0] = v.normal[1] = v.normal[2] = 0;
    }
    for (SceneArray<Face>* list : {&o.faces, &o.transparent_faces}) {
        for (Face& f : *list) {
            if (f.corner_count < 3) continue;
            const float* a = o.vertices[f.corners[0].vertex].pos;
            const float* b = o.vertices[f.corners[1].vertex].pos;
            const float* c = o.vertices[f.corners[2].vertex].pos;
            const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
            const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // A face whose first three corners are collinear, such as one with a repeated corner,
            // gets a zero normal and adds nothing to its vertices' sums or weights.
            if (len == 0 || !std::isfinite(len)) {
                f.normal[0] = f.normal[1] = f.normal[2] = 0;
                continue;
            }
            for (int k = 0; k < 3; k++) f.normal[k] = n[k] / len;
            for (int i = 0; i < f.corner_count; i++) {
                Vertex& v = o.vertices[f.corners[i].vertex];
                for (int k = 0; k < 3; k++) v.normal[k] += f.normal[k];
                v.weight += 1;
            }
        }
    }
    for (Vertex& v : o.vertices) {
        if (v.weight == 0) continue;
        // The weight is kept as its reciprocal: four faces give 0.25, and the normal becomes a
        // quarter of the sum.
        v.weight = 1.0f / v.weight;
        for (int k = 0; k < 3; k++) v.normal[k] *= v.weight;
        // Only vertices some face uses have their tangents cleared; unused ones keep what they
        // held.
        for (int k = 0; k < 3; k++) v.tangent[k] = v.binormal[k] = 0;
    }
    // Without texture sets this returns before normalising, so tangents stay as cleared or as
    // held.
    if (o.texcoord_sets.empty()) return;
    for (SceneArray<Face>* list : {&o.faces, &o.transparent_faces}) {
        for (const Face& f : *list) {
            // Only triangles give tangents; LWO quads are skipped here.
            if (f.corner_count != 3) continue;
            const FaceCorner& a = f.corners[0];
            const FaceCorner& b = f.corners[1];
            const FaceCorner& c = f.corners[2];
            const float* pa = o.vertices[a.vertex].pos;
            const float* pb = o.vertices[b.vertex].pos;
            const float* pc = o.vertices[c.vertex].pos;
            const float e1[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
            const float e2[3] = {pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2]};
            const float du1 = b.u - a.u, dv1 = b.v - a.v, du2 = c.u - a.u, dv2 = c.v - a.v;
            const float det = du1 * dv2 - du2 * dv1;
            // Three corners sharing one texture coordinate give du and dv of 0 and det 0, so they
            // are skipped. The negated test also skips a NaN det.
            if (!(std::fabs(det) > 1e-5f)) continue;
            for (const FaceCorner* corner : {&a, &b, &c}) {
                Vertex& v = o.vertices[corner->vertex];
                for (int k = 0; k < 3; k++) {
                    // Plain assignment, not a sum: the last qualifying triangle to touch a vertex
                    // decides it, opaque faces before transparent ones.
                    v.tangent[k] = (e1[k] * dv2 - e2[k] * dv1) / det;
                    v.binormal[k] = (e2[k] * du1 - e1[k] * du2) / det;
                }
            }
        }
    }
    for (Vertex& v : o.vertices) {
        // Every vertex is normalised, including unused ones that still hold an old tangent.
        unit_of(v.tangent);
        unit_of(v.binormal);
    }
}

// Faces whose material has a nonzero transparency move to transparent_faces. An object with none
// keeps its lists untouched, and only split objects are counted.
void reference_split(Scene& s) {
    int split = 0;
    for (SceneObject& o : s.objects) {
        SceneArray<Face> opaque(s.resource()), transparent(s.resource());
        for (const Face& f : o.faces)
            (f.material && f.material->transparency != 0 ? transparent : opaque).push_back(f);
        if (transparent.empty()) continue;
        o.faces = std::move(opaque);
        o.transparent_faces = std::move(transparent);
        split++;
    }
    s.transparent_object_count = split;
}

// ---------------------------------------------------------------------------
// Generated scenes
// ---------------------------------------------------------------------------

struct Random {
    uint32_t state = 12345;
    uint32_t next() { return state = state * 1664525u + 1013904223u; }
    // Takes the top 24 bits of the state and scales by 2^-24, giving a value in [0, 1).
    float unit() { return (next() >> 8) * (1.0f / 16777216.0f); }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

constexpr int GRID = 9;  // GRID x GRID vertices, then two that no face uses
// 9 x 9 = 81 grid vertices plus two unused ones, 83 in all.
constexpr int VERTS = GRID * GRID + 2;

// A bumpy sheet in triangles, a few of them collinear (a repeated corner)
// and a few with one texture coordinate for all corners; faces of the
// transparent material here and there.
Bytes generated_3ds(uint32_t seed) {
    Random r{seed};
    Bytes xyz = le16(VERTS), uv = le16(VERTS);
    for (int i = 0; i < VERTS; i++) {
        xyz += lef(i % GRID + r.unit() * 0.3f) + lef(i / GRID + r.unit() * 0.3f) + lef(r.unit());
        // A quarter of the vertices share one texture coordinate: faces of
        // three of them have no mapping to take a tangent from.
        const bool shared = r.below(4) == 0;
        uv += lef(shared ? 0.5f : r.unit()) + lef(shared ? 0.5f : r.unit());
    }
    Bytes faces;
    std::vector<int> glass;
    int count = 0;
    for (int y = 0; y + 1 < GRID; y++) {
        for (int x = 0; x + 1 < GRID; x++) {
            const int a = y * GRID + x, b = a + 1, c = a + GRID, d = c + 1;
            // In about one cell in nine the second triangle repeats corner a, which makes it
            // collinear.
            const int tris[2][3] = {{a, b, d}, {a, d, r.below(9) == 0 ? a : c}};
            for (const auto& t : tris) {
                faces += le16(t[0]) + le16(t[1]) + le16(t[2]) + le16(0);
                // About one face in five is put in the glass list, the faces of the transparent
                // material.
                if (r.below(5) == 0) glass.push_back(count);
                count++;
            }
        }
    }
    Bytes glass_list = cstr("glass") + le16(static_cast<uint32_t>(glass.size()));
    for (int f : glass) glass_list += le16(f);
    const Bytes mesh = chunk(0x4110, xyz) + chunk(0x4120, le16(count) + faces + chunk(0x4130, glass_list)) +
                       chunk(0x4140, uv);
    const Bytes mats = material3ds("glass", chunk(0xA050, chunk(0x0030, le16(40))));
    // A second object, a single triangle without texture coordinates, checks objects that get no
    // tangents.
    return main3ds(mats + object3ds("sheet", mesh) + object3ds("plain", vertices3ds({0, 0, 0, 1, 0, 0, 0, 1, 0}) +
                                                                         faces3ds({0, 1, 2})));
}

// The same kind of sheet in quads and triangles with a UV map, as LWO2.
Bytes generated_lwo(uint32_t seed) {
    Random r{seed};
    Bytes points, map = Bytes("TXUV", 4) + be16(2) + s0("uv");
    for (int i = 0; i < VERTS; i++) {
        // Here the bump is in y and the grid lies in x and z.
        points += bef(i % GRID + r.unit() * 0.3f) + bef(r.unit()) + bef(i / GRID + r.unit() * 0.3f);
        map += vx(i) + bef(r.unit()) + bef(r.below(6) == 0 ? 0.25f : r.unit());
    }
    Bytes polygons = Bytes("FACE", 4);
    for (int y = 0; y + 1 < GRID; y++) {
        for (int x = 0; x + 1 < GRID; x++) {
            const int a = y * GRID + x, b = a + 1, c = a + GRID, d = c + 1;
            // About half the cells become one quad, the rest two triangles over the same corners.
            if (r.below(2)) {
                polygons += be16(4) + vx(a) + vx(c) + vx(d) + vx(b);
            } else {
                polygons += be16(3) + vx(a) + vx(c) + vx(d) + be16(3) + vx(a) + vx(d) + vx(b);
            }
        }
    }
    return lwo_form(lwo_chunk("LAYR", "") + lwo_chunk("PNTS", points) + lwo_chunk("POLS", polygons) +
                    lwo_chunk("VMAP", map));
}

// Reads without preparation; this is the input the reference steps then work on.
std::unique_ptr<Scene> read_bytes(const Bytes& b) {
    return scene_read(reinterpret_cast<const uint8_t*>(b.data()), b.size());
}

// Vertices and face normals are compared byte for byte, so even 0 against -0 counts as a
// difference. Faces are matched only by first corner and by whether they have a material.
void expect_same(const Scene& got, const Scene& want) {
    ASSERT_EQ(got.objects.size(), want.objects.size());
    EXPECT_EQ(got.transparent_object_count, want.transparent_object_count);
    for (size_t i = 0; i < got.objects.size(); i++) {
        const SceneObject& g = got.objects[i];
        const SceneObject& w = want.objects[i];
        ASSERT_EQ(g.vertices.size(), w.vertices.size());
        for (size_t v = 0; v < g.vertices.size(); v++)
            EXPECT_EQ(std::memcmp(&g.vertices[v], &w.vertices[v], sizeof(Vertex)), 0) << "object " << i << " vertex " << v;
        for (auto lists : {std::make_pair(&g.faces, &w.faces), std::make_pair(&g.transparent_faces, &w.transparent_faces)}) {
            ASSERT_EQ(lists.first->size(), lists.second->size());
            for (size_t f = 0; f < lists.first->size(); f++) {
                const Face& a = (*lists.first)[f];
                const Face& b = (*lists.second)[f];
                EXPECT_EQ(std::memcmp(a.normal, b.normal, sizeof a.normal), 0) << "object " << i << " face " << f;
                EXPECT_EQ(a.corners[0].vertex, b.corners[0].vertex);
                EXPECT_EQ(a.material == nullptr, b.material == nullptr);
            }
        }
    }
}

class PrepareMatchesSteps : public ::testing::TestWithParam<int> {};

TEST_P(PrepareMatchesSteps, LoadThenMovedVertices) {
    const uint32_t seed = static_cast<uint32_t>(GetParam());
    for (const Bytes& file : {generated_3ds(seed), generated_lwo(seed)}) {
        auto got = scene_from_bytes(reinterpret_cast<const uint8_t*>(file.data()), file.size());
        auto want = read_bytes(file);
        ASSERT_TRUE(got && want);
        for (SceneObject& o : want->objects) reference_normals(o);
        reference_split(*want);
        expect_same(*got, *want);
        // Object 0 must be the sheet with its unused vertices, the one the moves below apply to.
        ASSERT_GT(got->objects[0].vertex_count(), GRID * GRID);
        // The vertices move (a deforming section) and are prepared again:
        // the vertices no face uses keep what they held.
        for (Scene* s : {got.get(), want.get()}) {
            // The same seed on both sides gives identical moves.
            Random r{seed + 7};
            for (Vertex& v : s->objects[0].vertices) {
                v.pos[1] += r.unit() * 0.5f;
                // The added 0.25 is cleared for used vertices but carried into normalisation for
                // unused ones, so any difference in which vertices are reset shows up.
                v.tangent[0] += 0.25f;
            }
        }
        // Only normals are redone on both sides; the split from loading stays in place.
        scene_compute_normals(*got);
        for (SceneObject& o : want->objects) reference_normals(o);
        expect_same(*got, *want);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, PrepareMatchesSteps, ::testing::Values(1, 2, 3, 4));

}  // namespace
