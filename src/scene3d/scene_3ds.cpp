// 3D Studio (.3ds) reader: objects with their vertex, face, face-material and
// texture-coordinate lists, and materials with colours, percentages and the
// first texture map. Chunks are walked by consumed counts: a handled chunk adds
// what its handler read to its parent, so the chunks nested in a face list are
// met by the object-level walk as if they were its siblings.
#include <algorithm>
#include <vector>

#include "scene3d/scene.h"
#include "scene3d/scene_cursor.h"
#include "scene3d/scene_internal.h"

namespace {

enum Rules { RULES_EDITOR, RULES_OBJECT, RULES_MATERIAL, RULES_COLOUR, RULES_PERCENT };

constexpr float BYTE_TO_UNIT = 0.003921569f;
constexpr float PERCENT_TO_UNIT = 0.01f;

// Corner texture coordinates from the newest set, entry = corner vertex.
// Every corner in the store belongs to a face (or to a dropped one, which
// nothing reads), so the store is walked in order.
void assign_corner_uvs(SceneObject& obj) {
    if (obj.texcoord_sets.empty()) return;
    const SceneArray<TexCoord>& entries = obj.texcoord_sets.front().entries;
    const size_t count = entries.size();
    for (FaceCorner& corner : obj.corner_store) {
        if (corner.vertex < count) {
            corner.u = entries[corner.vertex].u;
            corner.v = entries[corner.vertex].v;
        }
    }
}

struct Reader3ds {
    SceneCursor in;
    Scene& scene;
    SceneReadMode mode;
    // One past the highest vertex index the current object's faces name (0
    // without faces), so that objects whose faces are all sound skip the check.
    size_t corner_bound = 0;

    // What a walk writes into, depending on its rules.
    struct Target {
        SceneObject* object = nullptr;
        Material* material = nullptr;
        float* values = nullptr;  // colour (3) or percentage (1)
    };

    // Records of `record` bytes that both the chunk (declared `length`, `used`
    // bytes read so far) and the data can back, at most `count`.
    size_t records(uint32_t count, uint32_t length, uint64_t used, size_t record) const {
        uint64_t in_chunk = length > used ? (length - used) / record : 0;
        uint64_t in_data = in.left() / record;
        return static_cast<size_t>(std::min<uint64_t>({count, in_chunk, in_data}));
    }

    uint64_t string(std::string& out) { return in.cstring(out, SCENE_NAME_MAX); }

    // Walks nested chunks while the parent's consumed count is below its length.
    void walk(Rules rules, uint32_t length, uint64_t& consumed, Target t) {
        while (consumed < length) {
            if (in.at_end()) return;
            uint16_t id = in.u16le();
            uint32_t len = in.u32le();
            uint64_t used = 6;
            // A length that does not even cover the header would make the walk
            // go back or stand still: it ends the parent's walk.
            if (len < used) return;
            if (!handle(rules, id, len, used, t)) {
                in.skip(len - used);
                used = len;
            }
            consumed += used;
        }
    }

    bool handle(Rules rules, uint16_t id, uint32_t len, uint64_t& used, Target t) {
        switch (rules) {
            case RULES_EDITOR: return handle_editor(id, len, used);
            case RULES_OBJECT: return handle_object(id, len, used, *t.object);
            case RULES_MATERIAL: return handle_material(id, len, used, *t.material);
            case RULES_COLOUR: return handle_colour(id, len, used, t.values);
            case RULES_PERCENT: return handle_percent(id, len, used, t.values);
        }
        return false;
    }

    bool handle_editor(uint16_t id, uint32_t len, uint64_t& used) {
        switch (id) {
            case 0x3D3D: walk(RULES_EDITOR, len, used, {}); return true;
            case 0x4000: {
                SceneObject& obj = scene.add_object();
                corner_bound = 0;
                used += string(obj.name);
                walk(RULES_OBJECT, len, used, {&obj, nullptr, nullptr});
                finish_object(obj);
                return true;
            }
            case 0xAFFF: {
                auto mat = std::make_unique<Material>();
                walk(RULES_MATERIAL, len, used, {nullptr, mat.get(), nullptr});
                scene.materials.insert(scene.materials.begin(), std::move(mat));
                return true;
            }
        }
        return false;
    }

    bool handle_object(uint16_t id, uint32_t len, uint64_t& used, SceneObject& obj) {
        switch (id) {
            case 0x4100: walk(RULES_OBJECT, len, used, {&obj, nullptr, nullptr}); return true;
            case 0x4110: {
                uint32_t count = in.u16le();
                used += 2;
                const size_t n = records(count, len, used, 12);
                const uint8_t* p = in.take(12 * n);
                scene_array_reset(obj.vertices, n);
                Vertex* verts = obj.vertices.data();
                for (size_t i = 0; i < n; i++, p += 12) {
                    verts[i].pos[0] = SceneCursor::load_f32le(p);
                    verts[i].pos[1] = SceneCursor::load_f32le(p + 8);
                    verts[i].pos[2] = -SceneCursor::load_f32le(p + 4);
                }
                used += 12 * n;
                return true;
            }
            case 0x4120: {
                uint32_t count = in.u16le();
                used += 2;
                const size_t n = records(count, len, used, 8);
                const uint8_t* p = in.take(8 * n);
                scene_array_reset(obj.corner_store, 3 * n);
                scene_array_reset(obj.faces, n);
                FaceCorner* corners = obj.corner_store.data();
                Face* faces = obj.faces.data();
                uint32_t highest = 0;
                for (size_t i = 0; i < n; i++, p += 8) {
                    Face& f = faces[i];
                    f.corner_count = 3;
                    f.corners = corners + 3 * i;
                    f.flags = SceneCursor::load_u16le(p + 6);
                    for (int c = 0; c < 3; c++) {
                        const uint32_t vertex = SceneCursor::load_u16le(p + 2 * c);
                        highest = std::max(highest, vertex);
                        corners[3 * i + c].vertex = vertex;
                    }
                }
                corner_bound = n ? size_t(highest) + 1 : 0;
                used += 8 * n;
                return true;
            }
            case 0x4130: {
                std::string name;
                used += string(name);
                uint32_t count = in.u16le();
                used += 2;
                size_t n = records(count, len, used, 2);
                const Material* mat = scene_find_material(scene, name);
                for (size_t i = 0; i < n; i++) {
                    uint16_t face = in.u16le();
                    if (face < obj.faces.size()) obj.faces[face].material = mat;
                }
                used += 2 * n;
                return true;
            }
            case 0x4140: {
                uint32_t count = in.u16le();
                used += 2;
                const size_t n = records(count, len, used, 8);
                const uint8_t* p = in.take(8 * n);
                TexCoordSet set(scene.resource());
                set.entries.resize(n);
                TexCoord* entries = set.entries.data();
                for (size_t i = 0; i < n; i++, p += 8)
                    entries[i] = TexCoord{SceneCursor::load_f32le(p), SceneCursor::load_f32le(p + 4), static_cast<int>(i), 0};
                used += 8 * n;
                obj.texcoord_sets.insert(obj.texcoord_sets.begin(), std::move(set));
                return true;
            }
            case 0x4165:
                obj.mesh_colour = in.u8();
                used += 1;
                return true;
        }
        return false;
    }

    bool handle_material(uint16_t id, uint32_t len, uint64_t& used, Material& mat) {
        Target values{nullptr, nullptr, nullptr};
        switch (id) {
            case 0xA000: used += string(mat.name); return true;
            case 0xA010: values.values = mat.ambient; break;
            case 0xA020: values.values = mat.diffuse; break;
            case 0xA030: values.values = mat.specular; break;
            case 0xA040: values.values = &mat.shininess; break;
            case 0xA041: values.values = &mat.shininess_strength; break;
            case 0xA050: values.values = &mat.transparency; break;
            case 0xA081: mat.two_sided = true; return true;
            case 0xA200: walk(RULES_MATERIAL, len, used, {nullptr, &mat, nullptr}); return true;
            case 0xA300: {
                std::string file;
                used += string(file);
                mat.map_file = std::move(file);
                mat.texture = 1;
                return true;
            }
            case 0xA351: mat.map_tiling = in.u16le(); used += 2; return true;
            case 0xA354: mat.map_u_scale = in.f32le(); used += 4; return true;
            case 0xA356: mat.map_v_scale = in.f32le(); used += 4; return true;
            case 0xA358: mat.map_u_offset = in.f32le(); used += 4; return true;
            case 0xA35A: mat.map_v_offset = in.f32le(); used += 4; return true;
            case 0xA35C: mat.map_rotation = in.f32le(); used += 4; return true;
            default: return false;
        }
        // Colours and percentages start from zero; the last recognised nested chunk wins.
        bool colour = id <= 0xA030;
        values.values[0] = 0;
        if (colour) values.values[1] = values.values[2] = 0;
        walk(colour ? RULES_COLOUR : RULES_PERCENT, len, used, values);
        return true;
    }

    // The object's chunk is over: nothing later in the file reaches it.
    void finish_object(SceneObject& obj) {
        if (corner_bound > obj.vertices.size()) scene_drop_bad_faces(obj);
        assign_corner_uvs(obj);
        if (mode != SCENE_READ_PREPARED) return;
        // Its materials are complete too (a material is listed once its chunk is read).
        scene_prepare_in(scene, obj);
    }

    bool handle_colour(uint16_t id, uint32_t, uint64_t& used, float* rgb) {
        switch (id) {
            case 0x0010:
            case 0x0013:
                for (int i = 0; i < 3; i++) rgb[i] = in.f32le();
                used += 12;
                return true;
            case 0x0011:
            case 0x0012:
                for (int i = 0; i < 3; i++) rgb[i] = in.u8() * BYTE_TO_UNIT;
                used += 3;
                return true;
        }
        return false;
    }

    bool handle_percent(uint16_t id, uint32_t, uint64_t& used, float* value) {
        switch (id) {
            case 0x0030: *value = in.u16le() * PERCENT_TO_UNIT; used += 2; return true;
            case 0x0031: *value = in.f32le(); used += 4; return true;
        }
        return false;
    }
};

}  // namespace

std::unique_ptr<Scene> scene_read_3ds_mode(const uint8_t* data, size_t size, SceneReadMode mode) {
    SceneCursor in(data, size);
    uint16_t id = in.u16le();
    uint32_t len = in.u32le();
    if (id != 0x4D4D) return nullptr;
    auto scene = std::make_unique<Scene>(SCENE_MEMORY_PER_FILE_BYTE * size);
    Reader3ds reader{in, *scene, mode};
    uint64_t consumed = 6;
    reader.walk(RULES_EDITOR, len, consumed, {});
    scene->kind = SCENE_3DS;
    return scene;
}

std::unique_ptr<Scene> scene_read_3ds(const uint8_t* data, size_t size) {
    return scene_read_3ds_mode(data, size, SCENE_READ_ONLY);
}
