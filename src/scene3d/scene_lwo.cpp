// LightWave object (LWO2) reader: one object per layer with its points,
// polygons, surface tags and UV maps; surfaces become materials and still
// image clips their texture map names.
#include <algorithm>
#include <unordered_map>

#include "scene3d/scene.h"
#include "scene3d/scene_cursor.h"
#include "scene3d/scene_internal.h"

namespace {

constexpr uint32_t tag4(const char (&s)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8 | static_cast<uint8_t>(s[3]);
}

// Variable-length index at `p`: two bytes, or four when the first is 0xFF.
// Stores it in `out` and returns the byte after it. The data must hold four
// bytes from `p`.
const uint8_t* vx_fits(const uint8_t* p, uint32_t& out) {
    if (p[0] != 0xFF) {
        out = static_cast<uint32_t>(p[0] << 8 | p[1]);
        return p + 2;
    }
    out = static_cast<uint32_t>(p[1] << 16 | p[2] << 8 | p[3]);
    return p + 4;
}

// The same with the data ending at `end`: null when it ends inside the index.
const uint8_t* vx_at(const uint8_t* p, const uint8_t* end, uint32_t& out) {
    if (end - p >= 4) return vx_fits(p, out);
    if (end - p < 2 || p[0] == 0xFF) return nullptr;
    out = static_cast<uint32_t>(p[0] << 8 | p[1]);
    return p + 2;
}

void finish_geometry(SceneObject& obj);

struct ReaderLwo {
    const uint8_t* data;
    size_t size;
    Scene& scene;
    SceneReadMode mode;
    SceneObject* object = nullptr;
    // Clip index named by each surface's image block, until names are resolved.
    std::unordered_map<const Material*, uint32_t> material_clip;

    // A view of one chunk's payload: reads never leave it.
    SceneCursor chunk(size_t start, uint64_t length) const {
        size_t end = length >= size - start ? size : start + static_cast<size_t>(length);
        return SceneCursor(data, end).at(start);
    }

    // Variable-length index: two bytes, or four when the first is 0xFF.
    static uint32_t vx(SceneCursor& c) {
        if (c.left() >= 1 && c.data[c.pos] == 0xFF) return c.u32be() & 0xFFFFFF;
        return c.u16be();
    }
    static bool has_vx(const SceneCursor& c) {
        return c.left() >= 2 && (c.data[c.pos] != 0xFF || c.left() >= 4);
    }
    // S0: a string followed by a pad byte when its length with the terminator is odd.
    static void s0(SceneCursor& c, std::string& out) {
        size_t n = c.cstring(out, SCENE_NAME_MAX);
        if (n & 1) c.skip(1);
    }

    SceneObject& current() {
        // Geometry before the first layer goes into an implicit first layer.
        if (!object) layer();
        return *object;
    }
    void layer() {
        finish_object();
        object = &scene.add_object();
    }
    // Chunks after the next LAYR (or the end of the file) cannot reach the
    // current object any more; only its surfaces are still unknown.
    void finish_object() {
        if (!object) return;
        finish_geometry(*object);
        if (mode == SCENE_READ_PREPARED) scene_prepare_object(*object);
    }

    void points(SceneCursor c) {
        SceneObject& obj = current();
        const size_t n = c.left() / 12;
        const uint8_t* p = c.take(12 * n);
        scene_array_reset(obj.vertices, n);
        Vertex* verts = obj.vertices.data();
        for (size_t i = 0; i < n; i++, p += 12) {
            verts[i].pos[0] = SceneCursor::load_f32be(p);
            verts[i].pos[1] = SceneCursor::load_f32be(p + 4);
            verts[i].pos[2] = SceneCursor::load_f32be(p + 8);
        }
    }

    void polygons(SceneCursor c) {
        SceneObject& obj = current();
        if (c.u32be() != tag4("FACE")) {
            obj.unsupported_polygons = true;
            return;
        }
        const uint8_t* const body = c.data + c.pos;
        const uint8_t* const end = c.data + c.size;
        uint32_t index;
        // First pass counts the polygons and corners that the chunk holds.
        // A polygon with room for all its indices in their long form is
        // decoded without a check per index.
        size_t nfaces = 0, ncorners = 0;
        for (const uint8_t* p = body; end - p >= 2;) {
            const int n = (p[0] << 8 | p[1]) & 0x3FF;
            p += 2;
            int got = 0;
            if (end - p >= 4 * n)
                for (; got < n; got++) p = vx_fits(p, index);
            else
                for (const uint8_t* q; got < n && (q = vx_at(p, end, index)); got++) p = q;
            // A polygon cut by the end of the chunk is left out.
            if (got < n) break;
            nfaces++;
            ncorners += got;
        }
        scene_array_reset(obj.corner_store, ncorners);
        scene_array_reset(obj.faces, nfaces);
        FaceCorner* corner = obj.corner_store.data();
        const uint8_t* p = body;
        // Every corner of the store belongs to a face, in face order.
        for (Face& f : obj.faces) {
            const int n = (p[0] << 8 | p[1]) & 0x3FF;
            p += 2;
            f.corners = corner;
            f.surface_tag = -1;
            int got = 0;
            if (end - p >= 4 * n) {
                for (; got < n; got++) p = vx_fits(p, corner[got].vertex);
            } else {
                for (const uint8_t* q; got < n && (q = vx_at(p, end, index)); got++) {
                    p = q;
                    corner[got].vertex = index;
                }
            }
            f.corner_count = static_cast<uint16_t>(got);
            corner += got;
        }
    }

    void polygon_tags(SceneCursor c) {
        SceneObject& obj = current();
        if (obj.faces.empty() || c.left() <= 4 || c.u32be() != tag4("SURF")) return;
        const uint8_t* p = c.data + c.pos;
        const uint8_t* const end = c.data + c.size;
        uint32_t poly, tag;
        auto tag_face = [&obj](uint32_t face, uint32_t surface) {
            if (face < obj.faces.size()) obj.faces[face].surface_tag = static_cast<int>(surface);
        };
        // Pairs with room for both indices in their long form need no check per index.
        while (end - p >= 8) {
            p = vx_fits(vx_fits(p, poly), tag);
            tag_face(poly, tag);
        }
        while ((p = vx_at(p, end, poly)) && (p = vx_at(p, end, tag))) tag_face(poly, tag);
    }

    void uv_map(SceneCursor c, bool per_polygon) {
        SceneObject& obj = current();
        uint32_t type = c.u32be();
        uint16_t dim = c.u16be();
        std::string name;
        s0(c, name);
        if (type != tag4("TXUV") || dim != 2) {
            obj.unsupported_map = true;
            return;
        }
        TexCoordSet set(scene.resource());
        set.kind = per_polygon ? TEXCOORD_PER_POLYGON : TEXCOORD_PER_VERTEX;
        // Each entry takes at least 10 (12 per polygon) bytes: never reserve more.
        set.entries.reserve(c.left() / (per_polygon ? 12 : 10));
        const uint8_t* p = c.data + c.pos;
        const uint8_t* const end = c.data + c.size;
        uint32_t index;
        while ((p = vx_at(p, end, index))) {
            TexCoord e{};
            e.vertex = static_cast<int>(index);
            if (per_polygon) {
                if (!(p = vx_at(p, end, index))) break;
                e.polygon = static_cast<int>(index);
            }
            if (end - p < 8) break;
            e.u = SceneCursor::load_f32be(p);
            e.v = SceneCursor::load_f32be(p + 4);
            p += 8;
            set.entries.push_back(e);
        }
        obj.texcoord_sets.insert(obj.texcoord_sets.begin(), std::move(set));
    }

    void tags(SceneCursor c) {
        while (!c.at_end()) {
            SceneTag tag;
            s0(c, tag.name);
            scene.tags.push_back(std::move(tag));
        }
    }

    void surface(SceneCursor c) {
        auto mat = std::make_unique<Material>();
        std::string source;
        s0(c, mat->name);
        s0(c, source);
        // Some writers leave extra zero bytes before the first sub-chunk.
        while (!c.at_end() && c.data[c.pos] == 0) c.skip(1);
        float colour[3] = {0, 0, 0};
        while (c.left() >= 6) {
            uint32_t id = c.u32be();
            uint16_t len = c.u16be();
            size_t start = c.pos;
            SceneCursor sub = sub_chunk(c, start, len);
            switch (id) {
                case tag4("COLR"):
                    for (float& k : colour) k = sub.f32be();
                    std::copy(colour, colour + 3, mat->ambient);
                    break;
                case tag4("DIFF"): {
                    float level = sub.f32be();
                    for (int k = 0; k < 3; k++) mat->diffuse[k] = colour[k] * level;
                    break;
                }
                case tag4("GLOS"): {
                    float gloss = sub.f32be();
                    for (int k = 0; k < 3; k++) mat->specular[k] = colour[k] * gloss;
                    break;
                }
                case tag4("BLOK"):
                    if (len > 4) block(sub, *mat);
                    break;
            }
            c.seek(start + len + (len & 1));
        }
        scene.materials.insert(scene.materials.begin(), std::move(mat));
    }

    // The payload of a sub-chunk (U4 id, U2 size) starting at `start` in `c`.
    static SceneCursor sub_chunk(const SceneCursor& c, size_t start, uint16_t len) {
        size_t end = std::min(c.size, start + len);
        return SceneCursor(c.data, end).at(start);
    }

    void block(SceneCursor c, Material& mat) {
        while (c.left() >= 6) {
            uint32_t id = c.u32be();
            uint16_t len = c.u16be();
            size_t start = c.pos;
            if (id == tag4("IMAG")) {
                SceneCursor sub = sub_chunk(c, start, len);
                if (has_vx(sub)) {
                    uint32_t clip = vx(sub);
                    mat.texture = static_cast<int>(clip);
                    material_clip[&mat] = clip;
                }
            }
            c.seek(start + len + (len & 1));
        }
    }

    void clip(SceneCursor c) {
        SceneClip clip;
        clip.index = c.u32be();
        if (c.left() < 6) return;
        uint32_t id = c.u32be();
        uint16_t len = c.u16be();
        if (id != tag4("STIL")) return;
        SceneCursor sub = sub_chunk(c, c.pos, len);
        s0(sub, clip.file);
        scene.clips.push_back(std::move(clip));
    }

    void read(size_t end) {
        size_t pos = 12;
        while (end >= 8 && pos <= end - 8) {
            SceneCursor head(data, size);
            head.seek(pos);
            uint32_t id = head.u32be();
            uint32_t len = head.u32be();
            size_t start = head.pos;
            SceneCursor c = chunk(start, len);
            switch (id) {
                case tag4("LAYR"): layer(); break;
                case tag4("PNTS"): points(c); break;
                case tag4("POLS"): polygons(c); break;
                case tag4("PTAG"): polygon_tags(c); break;
                case tag4("VMAP"): uv_map(c, false); break;
                case tag4("VMAD"): uv_map(c, true); break;
                case tag4("TAGS"): tags(c); break;
                case tag4("SURF"): surface(c); break;
                case tag4("CLIP"): clip(c); break;
            }
            uint64_t next = static_cast<uint64_t>(start) + len + (len & 1);
            if (next >= end) break;
            pos = static_cast<size_t>(next);
        }
    }

    // Surface tags to materials and clips to texture map names. The faces'
    // materials are set by finish_object.
    void resolve() {
        for (SceneTag& tag : scene.tags) tag.material = scene_find_material(scene, tag.name);
        for (auto& m : scene.materials) {
            auto it = material_clip.find(m.get());
            if (it != material_clip.end()) {
                // The newest clip of that index.
                for (auto c = scene.clips.rbegin(); c != scene.clips.rend(); ++c)
                    if (c->index == it->second) {
                        m->map_file = c->file;
                        break;
                    }
            }
            m->texture = m->map_file ? 1 : 0;
        }
    }
};

// The corners of an object get their texture coordinates (per-polygon maps
// first, newest first, then per-vertex maps; u and v are flipped: 1 - entry),
// then the faces with a corner outside the vertex array are dropped.
void finish_geometry(SceneObject& obj) {
    const size_t nverts = obj.vertices.size();
    const size_t nfaces = obj.faces.size();
    struct PolygonIndex {
        std::vector<uint32_t> first;  // per face: start of its entries in `order`
        std::vector<uint32_t> order;  // entry numbers grouped by face, file order within a face
    };
    std::vector<PolygonIndex> by_polygon;
    std::vector<const TexCoordSet*> polygon_sets;
    // Per vertex: the first entry of the newest per-vertex set that has one
    // (null for none), so that a corner looks up one table whatever the number of sets.
    std::vector<const TexCoord*> by_vertex;
    for (auto it = obj.texcoord_sets.rbegin(); it != obj.texcoord_sets.rend(); ++it) {
        const TexCoordSet& set = *it;
        if (set.kind == TEXCOORD_PER_POLYGON) continue;
        // Oldest set first, each set's entries from the last: the newest set's
        // first entry of a vertex is what stays.
        if (by_vertex.empty()) by_vertex.assign(nverts, nullptr);
        for (size_t i = set.entries.size(); i-- > 0;) {
            const TexCoord& e = set.entries[i];
            if (e.vertex >= 0 && static_cast<size_t>(e.vertex) < nverts) by_vertex[e.vertex] = &e;
        }
    }
    for (const TexCoordSet& set : obj.texcoord_sets) {
        if (set.kind == TEXCOORD_PER_POLYGON) {
            PolygonIndex idx;
            idx.first.assign(nfaces + 1, 0);
            for (const TexCoord& e : set.entries)
                if (e.polygon >= 0 && static_cast<size_t>(e.polygon) < nfaces) idx.first[e.polygon + 1]++;
            for (size_t i = 0; i < nfaces; i++) idx.first[i + 1] += idx.first[i];
            idx.order.resize(idx.first[nfaces]);
            std::vector<uint32_t> fill(idx.first.begin(), idx.first.end() - 1);
            for (size_t i = 0; i < set.entries.size(); i++) {
                int p = set.entries[i].polygon;
                if (p >= 0 && static_cast<size_t>(p) < nfaces) idx.order[fill[p]++] = static_cast<uint32_t>(i);
            }
            by_polygon.push_back(std::move(idx));
            polygon_sets.push_back(&set);
        }
    }
    bool bad_faces = false;
    if (polygon_sets.empty()) {
        // Per-vertex maps only (or none): the faces' corners are the whole
        // store, in face order, so the store is walked on its own.
        for (FaceCorner& corner : obj.corner_store) {
            if (corner.vertex >= nverts) {
                bad_faces = true;
                continue;
            }
            if (by_vertex.empty()) continue;
            if (const TexCoord* hit = by_vertex[corner.vertex]) {
                corner.u = 1 - hit->u;
                corner.v = 1 - hit->v;
            }
        }
        if (bad_faces) scene_drop_bad_faces(obj);
        return;
    }
    for (size_t fi = 0; fi < nfaces; fi++) {
        Face& f = obj.faces[fi];
        for (int c = 0; c < f.corner_count; c++) {
            FaceCorner& corner = f.corners[c];
            if (corner.vertex >= nverts) {
                bad_faces = true;
                continue;
            }
            const TexCoord* hit = nullptr;
            for (size_t s = 0; s < polygon_sets.size() && !hit; s++) {
                const PolygonIndex& idx = by_polygon[s];
                for (uint32_t k = idx.first[fi]; k < idx.first[fi + 1]; k++) {
                    const TexCoord& e = polygon_sets[s]->entries[idx.order[k]];
                    if (static_cast<uint32_t>(e.vertex) == corner.vertex) {
                        hit = &e;
                        break;
                    }
                }
            }
            if (!hit && !by_vertex.empty()) hit = by_vertex[corner.vertex];
            if (hit) {
                corner.u = 1 - hit->u;
                corner.v = 1 - hit->v;
            }
        }
    }
    if (bad_faces) scene_drop_bad_faces(obj);
}

// Each face gets the material of its surface tag. Returns how many are transparent.
size_t assign_materials(SceneObject& obj, const std::vector<SceneTag>& tags) {
    size_t transparent = 0;
    for (Face& f : obj.faces) {
        if (f.surface_tag >= 0 && static_cast<size_t>(f.surface_tag) < tags.size())
            f.material = tags[f.surface_tag].material;
        transparent += f.material && f.material->transparency != 0;
    }
    return transparent;
}

}  // namespace

std::unique_ptr<Scene> scene_read_lwo_mode(const uint8_t* data, size_t size, SceneReadMode mode) {
    SceneCursor head(data, size);
    if (size < 12) return nullptr;
    uint32_t form = head.u32be();
    uint32_t form_size = head.u32be();
    if (form != tag4("FORM") || head.u32be() != tag4("LWO2")) return nullptr;
    auto scene = std::make_unique<Scene>(SCENE_MEMORY_PER_FILE_BYTE * size);
    ReaderLwo reader{data, size, *scene, mode, nullptr, {}};
    // A form size beyond the data ends at the end of the data.
    reader.read(static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(form_size) + 8, size)));
    reader.finish_object();
    reader.resolve();
    for (SceneObject& obj : scene->objects) {
        const size_t transparent = assign_materials(obj, scene->tags);
        if (mode == SCENE_READ_PREPARED && transparent) {
            scene_split_object(obj, transparent);
            scene->transparent_object_count++;
        }
    }
    scene->kind = SCENE_LWO2;
    return scene;
}

std::unique_ptr<Scene> scene_read_lwo(const uint8_t* data, size_t size) {
    return scene_read_lwo_mode(data, size, SCENE_READ_ONLY);
}
