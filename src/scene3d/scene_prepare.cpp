// Scene preparation: face and vertex normals, tangent space for textured
// objects, transparent faces moved to their own list. Also the scene cache's
// name rule.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "scene3d/scene.h"
#include "scene3d/scene_internal.h"

namespace {

void sub3(const float* a, const float* b, float* out) {
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

// Four floats divided lane by lane in one instruction. Each lane is the
// correctly rounded quotient, exactly as a scalar division gives it.
typedef float Float4 __attribute__((vector_size(16)));
static_assert(offsetof(Vertex, normal) == offsetof(Vertex, weight) + sizeof(float), "weight then normal");
static_assert(offsetof(Vertex, binormal) == offsetof(Vertex, tangent) + 3 * sizeof(float), "tangent then binormal");

void normalize_if_nonzero(float* v) {
    float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len != 0) {
        const Float4 q = Float4{v[0], v[1], v[2], 0} / Float4{len, len, len, len};
        v[0] = q[0];
        v[1] = q[1];
        v[2] = q[2];
    }
}

bool is_transparent(const Face& f) { return f.material && f.material->transparency != 0; }

// Which vertices the tangent step gave a tangent, reused from call to call
// (sections that deform a scene prepare it every frame).
std::vector<uint8_t>& tangent_marks() {
    thread_local std::vector<uint8_t> marks;
    return marks;
}

// Normals, then tangents, in one walk over the faces: a face adds its normal
// to its vertices and then, when it has one, writes its tangent and binormal
// over theirs, which gives every vertex the same values as a normal pass
// followed by a tangent pass (the tangent pass only reads positions and
// texture coordinates, which the normal pass does not touch). A vertex that
// no face gives a tangent gets (0, 0, 0) when a face uses it, and keeps what
// it held otherwise. Returns how many faces of the face array are transparent.
// `fresh`: the vertices come straight from a reader, their normals, weights
// and tangent space still zero (so no vertex needs its tangent cleared).
size_t compute_object(SceneObject& obj, bool fresh) {
    Vertex* verts = obj.vertices.data();
    const size_t nverts = obj.vertices.size();
    for (size_t i = 0; i < nverts && !fresh; i++) {
        Vertex& v = verts[i];
        v.weight = 0;
        v.normal[0] = v.normal[1] = v.normal[2] = 0;
    }
    const bool tangents = !obj.texcoord_sets.empty();
    uint8_t* written = nullptr;
    if (tangents && !fresh) {
        std::vector<uint8_t>& marks = tangent_marks();
        marks.assign(nverts, 0);
        written = marks.data();
    }

    // Readers only keep faces whose corners all index existing vertices.
    // After the split the transparent faces count too, so that a scene whose
    // vertices moved gets the same normals as when it was first prepared.
    size_t transparent = 0;
    for (SceneArray<Face>* list : {&obj.faces, &obj.transparent_faces}) {
        const bool opaque_list = list == &obj.faces;
        for (Face& f : *list) {
            if (opaque_list) transparent += is_transparent(f);
            if (f.corner_count < 3) continue;
            const FaceCorner* corners = f.corners;
            const float* pa = verts[corners[0].vertex].pos;
            const float* pb = verts[corners[1].vertex].pos;
            const float* pc = verts[corners[2].vertex].pos;
            float e1[3], e2[3];
            sub3(pb, pa, e1);
            sub3(pc, pa, e2);
            float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                          e1[0] * e2[1] - e1[1] * e2[0]};
            float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (len == 0 || !std::isfinite(len)) {
                // Collinear (or non-finite) corners: no direction to give, so the
                // face keeps a zero normal and adds nothing to its vertices.
                f.normal[0] = f.normal[1] = f.normal[2] = 0;
            } else {
                const Float4 unit = Float4{n[0], n[1], n[2], 0} / Float4{len, len, len, len};
                f.normal[0] = unit[0];
                f.normal[1] = unit[1];
                f.normal[2] = unit[2];
                // The weight and the normal lie side by side: one four-lane
                // addition, each lane the same as its scalar one.
                const Float4 add = {1, unit[0], unit[1], unit[2]};
                for (int c = 0; c < f.corner_count; c++) {
                    char* sum = reinterpret_cast<char*>(&verts[corners[c].vertex]) + offsetof(Vertex, weight);
                    Float4 acc;
                    std::memcpy(&acc, sum, sizeof acc);
                    acc += add;
                    std::memcpy(sum, &acc, sizeof acc);
                }
            }
            if (!tangents || f.corner_count != 3) continue;
            const FaceCorner& a = corners[0];
            const FaceCorner& b = corners[1];
            const FaceCorner& c = corners[2];
            float du1 = b.u - a.u, dv1 = b.v - a.v;
            float du2 = c.u - a.u, dv2 = c.v - a.v;
            float det = du1 * dv2 - du2 * dv1;
            // A degenerate mapping gives no tangent: the vertices keep what they hold.
            if (!(std::fabs(det) > 1e-5f)) continue;
            // t = (e1 dv2 - e2 dv1) / det, b = (e2 du1 - e1 du2) / det.
            const Float4 d = {det, det, det, det};
            const Float4 q1 = Float4{e1[0] * dv2 - e2[0] * dv1, e1[1] * dv2 - e2[1] * dv1,
                                     e1[2] * dv2 - e2[2] * dv1, e2[0] * du1 - e1[0] * du2} / d;
            const Float4 q2 = Float4{e2[1] * du1 - e1[1] * du2, e2[2] * du1 - e1[2] * du2, 0, 0} / d;
            // The tangent and the binormal lie side by side: q1 then the
            // first two lanes of q2 write all six floats.
            for (const FaceCorner* corner : {&a, &b, &c}) {
                char* frame = reinterpret_cast<char*>(&verts[corner->vertex]) + offsetof(Vertex, tangent);
                std::memcpy(frame, &q1, sizeof q1);
                std::memcpy(frame + sizeof q1, &q2, 2 * sizeof(float));
            }
            if (written) written[a.vertex] = written[b.vertex] = written[c.vertex] = 1;
        }
    }

    for (size_t i = 0; i < nverts; i++) {
        Vertex& v = verts[i];
        if (v.weight != 0) {
            v.weight = 1.0f / v.weight;
            v.normal[0] *= v.weight;
            v.normal[1] *= v.weight;
            v.normal[2] *= v.weight;
            if (!fresh && (!written || !written[i])) {
                std::memset(v.tangent, 0, sizeof v.tangent);
                std::memset(v.binormal, 0, sizeof v.binormal);
            }
        }
        if (tangents) {
            normalize_if_nonzero(v.tangent);
            normalize_if_nonzero(v.binormal);
        }
    }
    return transparent;
}

}  // namespace

size_t scene_prepare_object(SceneObject& obj) { return compute_object(obj, true); }

void scene_prepare_in(Scene& scene, SceneObject& obj) {
    if (const size_t transparent = scene_prepare_object(obj)) {
        scene_split_object(obj, transparent);
        scene.transparent_object_count++;
    }
}

// Moves the `t` transparent faces of the face array into their own array.
void scene_split_object(SceneObject& obj, size_t t) {
    // The transparent faces are copied out, the opaque ones close up in place.
    SceneArray<Face> transparent(obj.faces.get_allocator());
    transparent.reserve(t);
    size_t kept = 0;
    for (const Face& f : obj.faces) {
        if (is_transparent(f))
            transparent.push_back(f);
        else
            obj.faces[kept++] = f;
    }
    obj.faces.resize(kept);
    obj.transparent_faces = std::move(transparent);
}

void scene_compute_normals(Scene& scene) {
    for (SceneObject& obj : scene.objects) compute_object(obj, false);
}

void scene_split_transparent(Scene& scene) {
    int split = 0;
    for (SceneObject& obj : scene.objects) {
        size_t t = 0;
        for (const Face& f : obj.faces) t += is_transparent(f);
        if (t == 0) continue;
        scene_split_object(obj, t);
        split++;
    }
    scene.transparent_object_count = split;
}

bool scene_name_equal(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

Scene* SceneCache::find(const char* name) const {
    std::string key(name);
    for (const Entry& e : entries)
        if (scene_name_equal(e.name, key)) return e.scene;
    return nullptr;
}

bool SceneCache::add(const char* name, Scene* scene) {
    if (entries.size() >= static_cast<size_t>(SCENE_CACHE_SIZE)) return false;
    entries.push_back({name, scene});
    return true;
}

const Material* scene_find_material(const Scene& scene, const std::string& name) {
    for (const auto& m : scene.materials)
        if (scene_name_equal(m->name, name)) return m.get();
    return nullptr;
}

void scene_drop_bad_faces(SceneObject& obj) {
    const size_t nverts = obj.vertices.size();
    auto bad = [nverts](const Face& f) {
        for (int c = 0; c < f.corner_count; c++)
            if (f.corners[c].vertex >= nverts) return true;
        return false;
    };
    obj.faces.erase(std::remove_if(obj.faces.begin(), obj.faces.end(), bad), obj.faces.end());
}

std::unique_ptr<Scene> scene_read(const uint8_t* data, size_t size) {
    if (std::unique_ptr<Scene> scene = scene_read_3ds(data, size)) return scene;
    return scene_read_lwo(data, size);
}

std::unique_ptr<Scene> scene_from_bytes(const uint8_t* data, size_t size) {
    if (std::unique_ptr<Scene> scene = scene_read_3ds_mode(data, size, SCENE_READ_PREPARED)) return scene;
    return scene_read_lwo_mode(data, size, SCENE_READ_PREPARED);
}
