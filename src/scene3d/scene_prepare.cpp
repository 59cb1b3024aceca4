// Scene preparation: face and vertex normals, tangent space for textured
// objects, transparent faces moved to their own list. Also the scene cache's
// name rule.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "scene3d/scene.h"
#include "scene3d/scene_internal.h"

namespace {

void sub3(const float* a, const float* b, float* out) {
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

void normalize_if_nonzero(float* v) {
    float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len != 0) {
        v[0] /= len;
        v[1] /= len;
        v[2] /= len;
    }
}

void compute_object(SceneObject& obj) {
    Vertex* verts = obj.vertices.data();
    const size_t nverts = obj.vertices.size();
    for (size_t i = 0; i < nverts; i++) {
        Vertex& v = verts[i];
        v.weight = 0;
        v.normal[0] = v.normal[1] = v.normal[2] = 0;
    }

    // Readers only keep faces whose corners all index existing vertices.
    // After the split the transparent faces count too, so that a scene whose
    // vertices moved gets the same normals as when it was first prepared.
    for (SceneArray<Face>* list : {&obj.faces, &obj.transparent_faces})
    for (Face& f : *list) {
        if (f.corner_count < 3) continue;
        const float* pa = verts[f.corners[0].vertex].pos;
        const float* pb = verts[f.corners[1].vertex].pos;
        const float* pc = verts[f.corners[2].vertex].pos;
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
            continue;
        }
        f.normal[0] = n[0] / len;
        f.normal[1] = n[1] / len;
        f.normal[2] = n[2] / len;
        for (int c = 0; c < f.corner_count; c++) {
            Vertex& v = verts[f.corners[c].vertex];
            v.normal[0] += f.normal[0];
            v.normal[1] += f.normal[1];
            v.normal[2] += f.normal[2];
            v.weight += 1;
        }
    }

    for (size_t i = 0; i < nverts; i++) {
        Vertex& v = verts[i];
        if (v.weight == 0) continue;
        v.weight = 1.0f / v.weight;
        v.normal[0] *= v.weight;
        v.normal[1] *= v.weight;
        v.normal[2] *= v.weight;
        std::memset(v.tangent, 0, sizeof v.tangent);
        std::memset(v.binormal, 0, sizeof v.binormal);
    }

    if (obj.texcoord_sets.empty()) return;
    for (const SceneArray<Face>* list : {&obj.faces, &obj.transparent_faces})
    for (const Face& f : *list) {
        if (f.corner_count != 3) continue;
        const FaceCorner& a = f.corners[0];
        const FaceCorner& b = f.corners[1];
        const FaceCorner& c = f.corners[2];
        float e1[3], e2[3];
        sub3(verts[b.vertex].pos, verts[a.vertex].pos, e1);
        sub3(verts[c.vertex].pos, verts[a.vertex].pos, e2);
        float du1 = b.u - a.u, dv1 = b.v - a.v;
        float du2 = c.u - a.u, dv2 = c.v - a.v;
        float det = du1 * dv2 - du2 * dv1;
        // A degenerate mapping gives no tangent: the vertices keep what they hold.
        if (!(std::fabs(det) > 1e-5f)) continue;
        float t[3], bn[3];
        for (int k = 0; k < 3; k++) {
            t[k] = (e1[k] * dv2 - e2[k] * dv1) / det;
            bn[k] = (e2[k] * du1 - e1[k] * du2) / det;
        }
        for (const FaceCorner* corner : {&a, &b, &c}) {
            Vertex& v = verts[corner->vertex];
            std::memcpy(v.tangent, t, sizeof t);
            std::memcpy(v.binormal, bn, sizeof bn);
        }
    }
    for (size_t i = 0; i < nverts; i++) {
        normalize_if_nonzero(verts[i].tangent);
        normalize_if_nonzero(verts[i].binormal);
    }
}

bool is_transparent(const Face& f) { return f.material && f.material->transparency != 0; }

}  // namespace

void scene_compute_normals(Scene& scene) {
    for (SceneObject& obj : scene.objects) compute_object(obj);
}

void scene_split_transparent(Scene& scene) {
    int split = 0;
    for (SceneObject& obj : scene.objects) {
        size_t t = 0;
        for (const Face& f : obj.faces) t += is_transparent(f);
        if (t == 0) continue;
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
    std::unique_ptr<Scene> scene = scene_read(data, size);
    if (scene) {
        scene_compute_normals(*scene);
        scene_split_transparent(*scene);
    }
    return scene;
}
