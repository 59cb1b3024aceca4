// Wavefront OBJ reader with its MTL material libraries: positions, texture
// coordinates and normals shared by the whole file, faces of any corner count
// fanned into triangles, one object per `o` or `g` statement. A vertex of an
// object is a position (with the file's normal index where faces give one,
// so that hard edges stay hard); texture coordinates go with each corner.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scene3d/scene.h"
#include "scene3d/scene_internal.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// One line cut into whitespace-separated words.
struct Line {
    std::string_view rest;

    // The next word; empty at the end of the line or at a comment.
    std::string_view word() {
        size_t i = 0;
        while (i < rest.size() && blank(rest[i])) i++;
        if (i < rest.size() && rest[i] == '#') {
            rest = {};
            return {};
        }
        size_t j = i;
        while (j < rest.size() && !blank(rest[j])) j++;
        std::string_view w = rest.substr(i, j - i);
        rest.remove_prefix(j);
        return w;
    }
    // Everything after the keyword, blanks around it removed.
    std::string_view tail() const {
        size_t i = 0, j = std::min(rest.size(), rest.find('#'));
        while (i < j && blank(rest[i])) i++;
        while (j > i && blank(rest[j - 1])) j--;
        return rest.substr(i, j - i);
    }
    bool number(float& out) {
        std::string_view w = word();
        if (w.empty()) return false;
        if (w[0] == '+') w.remove_prefix(1);
        if (decimal(w, out)) return true;
        auto r = std::from_chars(w.data(), w.data() + w.size(), out);
        return r.ec == std::errc() && r.ptr == w.data() + w.size();
    }

    // Plain decimals ("-12.5", "0.0139707746") of at most 15 digits: the
    // digits as a whole number, exact in a double, divided by an exact power
    // of ten, which rounds correctly. Others go to from_chars.
    static bool decimal(std::string_view w, float& out) {
        static const double POW10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        size_t i = w[0] == '-' ? 1 : 0;
        uint64_t mantissa = 0;
        int digits = 0, fraction = -1;
        for (; i < w.size(); i++) {
            const char c = w[i];
            if (c >= '0' && c <= '9') {
                mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
                digits++;
                if (fraction >= 0) fraction++;
            } else if (c == '.' && fraction < 0) {
                fraction = 0;
            } else {
                return false;
            }
        }
        if (digits == 0 || digits > 15) return false;
        const double v = static_cast<double>(mantissa) / POW10[fraction < 0 ? 0 : fraction];
        out = static_cast<float>(w[0] == '-' ? -v : v);
        return true;
    }
};

// Calls `each(line_number, Line)` for every line of the text (a Line stops
// at a comment); lines continued by a final backslash are not joined (rare
// in practice).
template <class F>
bool each_line(std::string_view text, F each) {
    int number = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        number++;
        if (!each(number, Line{line})) return false;
    }
    return true;
}

struct Corner {
    uint32_t v;   // position, from 0
    int32_t vt;   // -1 for none
    int32_t vn;   // -1 for none
};

struct ReaderObj {
    const SceneSource& source;
    std::string& error;
    Scene& scene;
    std::string folder = scene_folder_of(source.name);
    std::vector<float> positions, uvs;
    size_t normal_count = 0;
    // The object being read: its name, corners and per-face corner counts.
    std::string name;
    std::vector<Corner> corners;
    std::vector<uint32_t> face_sizes;
    std::vector<const Material*> face_materials;
    const Material* material = nullptr;
    bool named = false;
    // Position -> vertex of the object being built (valid where stamp matches).
    std::vector<uint32_t> remap, stamp;
    uint32_t object_stamp = 0;
    std::unordered_map<uint64_t, uint32_t> split;  // (position, normal) pairs past the first

    ReaderObj(const SceneSource& s, std::string& e, Scene& sc) : source(s), error(e), scene(sc) {}

    bool fail(const std::string& file, int line, const std::string& what) {
        error = "OBJ scene '" + source.name + "'";
        if (file != source.name) error += ", material library '" + file + "'";
        error += ", line " + std::to_string(line) + ": " + what;
        return false;
    }

    bool read_mtl(const std::string& file, std::string_view text) {
        Material* m = nullptr;
        return each_line(text, [&](int number, Line line) {
            const std::string_view key = line.word();
            if (key.empty()) return true;
            if (key == "newmtl") {
                auto mat = std::make_unique<Material>();
                const std::string_view n = line.tail();
                mat->name.assign(n.substr(0, std::min(n.size(), SCENE_NAME_MAX)));
                m = mat.get();
                scene.materials.insert(scene.materials.begin(), std::move(mat));
                return true;
            }
            float* rgb = nullptr;
            if (key == "Kd" || key == "Ka" || key == "Ks" || key == "Ns" || key == "d" || key == "Tr" || key == "map_Kd") {
                if (!m) return fail(file, number, std::string(key) + " before any newmtl");
            } else {
                return true;  // other statements change nothing drawn here
            }
            if (key == "map_Kd") {
                // Options come first; the picture's name is the last word.
                std::string_view picture, w;
                while (!(w = line.word()).empty()) picture = w;
                if (picture.empty()) return fail(file, number, "map_Kd names no picture");
                std::string joined;
                if (!scene_join_name(folder, std::string(picture), joined))
                    return fail(file, number, "picture '" + std::string(picture) + "' is outside the production folder");
                m->map_file = std::string(picture);
                m->texture = 1;
                return true;
            }
            if (key == "Kd") rgb = m->diffuse;
            if (key == "Ka") rgb = m->ambient;
            if (key == "Ks") rgb = m->specular;
            if (rgb) {
                float c[3];
                if (!line.number(c[0])) return fail(file, number, std::string(key) + " needs a colour");
                // One number is a grey.
                if (!line.number(c[1])) c[1] = c[2] = c[0];
                else if (!line.number(c[2])) return fail(file, number, std::string(key) + " needs three numbers");
                std::memcpy(rgb, c, sizeof c);
                return true;
            }
            float v;
            if (!line.number(v)) return fail(file, number, std::string(key) + " needs a number");
            if (key == "Ns") m->shininess = v;
            else if (key == "d") m->transparency = 1 - v;
            else m->transparency = v;  // Tr
            return true;
        });
    }

    // An index of a face corner: 1-based, or negative counting back from the
    // newest; `count` entries exist.
    static bool index(std::string_view w, size_t count, int32_t& out) {
        size_t i = w.size() && w[0] == '-' ? 1 : 0;
        if (i == w.size() || w.size() - i > 12) return false;
        long long v = 0;
        for (; i < w.size(); i++) {
            if (w[i] < '0' || w[i] > '9') return false;
            v = v * 10 + (w[i] - '0');
        }
        if (w[0] == '-') v = -v;
        if (v < 0) v += static_cast<long long>(count);
        else v -= 1;
        if (v < 0 || v >= static_cast<long long>(count)) return false;
        out = static_cast<int32_t>(v);
        return true;
    }

    bool face(int number, Line line) {
        uint32_t n = 0;
        for (std::string_view w = line.word(); !w.empty(); w = line.word(), n++) {
            Corner c{0, -1, -1};
            const size_t s1 = w.find('/');
            const std::string_view pv = w.substr(0, s1);
            int32_t v;
            if (!index(pv, positions.size() / 3, v))
                return fail(source.name, number, "position index '" + std::string(pv) + "' is not one of the " +
                                                     std::to_string(positions.size() / 3) + " vertices read so far");
            c.v = static_cast<uint32_t>(v);
            if (s1 != std::string_view::npos) {
                std::string_view more = w.substr(s1 + 1);
                const size_t s2 = more.find('/');
                const std::string_view tv = more.substr(0, s2);
                if (!tv.empty() && !index(tv, uvs.size() / 2, c.vt))
                    return fail(source.name, number, "texture coordinate index '" + std::string(tv) + "' is not one of the " +
                                                         std::to_string(uvs.size() / 2) + " read so far");
                if (s2 != std::string_view::npos) {
                    const std::string_view nv = more.substr(s2 + 1);
                    if (!index(nv, normal_count, c.vn))
                        return fail(source.name, number, "normal index '" + std::string(nv) + "' is not one of the " +
                                                             std::to_string(normal_count) + " read so far");
                }
            }
            corners.push_back(c);
        }
        if (n < 3) return fail(source.name, number, "a face needs at least three corners");
        face_sizes.push_back(n);
        face_materials.push_back(material);
        return true;
    }

    // The object read so far becomes a scene object (when it has faces).
    void finish_object() {
        if (face_sizes.empty()) return;
        SceneObject& obj = scene.add_object();
        obj.name = name.empty() ? "object " + std::to_string(scene.objects.size()) : name;
        object_stamp++;
        if (remap.size() < positions.size() / 3) {
            remap.resize(positions.size() / 3);
            stamp.resize(positions.size() / 3, 0);
        }
        split.clear();
        size_t triangles = 0;
        for (uint32_t s : face_sizes) triangles += s - 2;
        // Vertices in the order the faces first use them.
        std::vector<uint32_t> vertex_of(corners.size());
        std::vector<int32_t> normal_of;
        std::vector<uint32_t> position_of;
        bool textured = false;
        for (size_t i = 0; i < corners.size(); i++) {
            const Corner& c = corners[i];
            textured |= c.vt >= 0;
            uint32_t& slot = remap[c.v];
            if (stamp[c.v] != object_stamp) {
                stamp[c.v] = object_stamp;
                slot = static_cast<uint32_t>(position_of.size());
                position_of.push_back(c.v);
                normal_of.push_back(c.vn);
            } else if (normal_of[slot] != c.vn) {
                const uint64_t key = uint64_t(c.v) << 32 | static_cast<uint32_t>(c.vn);
                auto [it, fresh] = split.emplace(key, static_cast<uint32_t>(position_of.size()));
                if (fresh) {
                    position_of.push_back(c.v);
                    normal_of.push_back(c.vn);
                }
                vertex_of[i] = it->second;
                continue;
            }
            vertex_of[i] = slot;
        }
        scene_array_reset(obj.vertices, position_of.size());
        for (size_t i = 0; i < position_of.size(); i++)
            std::memcpy(obj.vertices[i].pos, &positions[3 * size_t(position_of[i])], 3 * sizeof(float));
        scene_array_reset(obj.faces, triangles);
        scene_array_reset(obj.corner_store, 3 * triangles);
        TexCoord* entries = nullptr;
        if (textured) {
            obj.texcoord_sets.emplace_back(scene.resource());
            scene_array_reset(obj.texcoord_sets[0].entries, position_of.size());
            entries = obj.texcoord_sets[0].entries.data();
            for (size_t i = 0; i < position_of.size(); i++) entries[i].vertex = static_cast<int>(i);
        }
        FaceCorner* out = obj.corner_store.data();
        Face* faces = obj.faces.data();
        size_t first = 0, t = 0;
        for (size_t f = 0; f < face_sizes.size(); f++) {
            const uint32_t n = face_sizes[f];
            for (uint32_t k = 1; k + 1 < n; k++, t++) {
                Face& face = faces[t];
                face.corner_count = 3;
                face.corners = out + 3 * t;
                face.material = face_materials[f];
                const size_t which[3] = {first, first + k, first + k + 1};
                for (int j = 0; j < 3; j++) {
                    const Corner& c = corners[which[j]];
                    FaceCorner& fc = face.corners[j];
                    fc.vertex = vertex_of[which[j]];
                    if (c.vt >= 0) {
                        fc.u = uvs[2 * size_t(c.vt)];
                        fc.v = uvs[2 * size_t(c.vt) + 1];
                        entries[fc.vertex].u = fc.u;
                        entries[fc.vertex].v = fc.v;
                    }
                }
            }
            first += n;
        }
        corners.clear();
        face_sizes.clear();
        face_materials.clear();
    }

    // Room for the vertex, texture coordinate and corner lists the text
    // holds, so that they are not copied as they grow.
    void reserve(std::string_view text) {
        size_t v = 0, vt = 0, f = 0;
        for (size_t at = 0; at < text.size();) {
            if (text[at] == 'v') {
                if (at + 1 < text.size() && blank(text[at + 1])) v++;
                else if (at + 1 < text.size() && text[at + 1] == 't') vt++;
            } else if (text[at] == 'f') {
                f++;
            }
            const void* nl = std::memchr(text.data() + at, '\n', text.size() - at);
            at = nl ? static_cast<size_t>(static_cast<const char*>(nl) - text.data()) + 1 : text.size();
        }
        positions.reserve(3 * v);
        uvs.reserve(2 * vt);
        corners.reserve(3 * f);
        face_sizes.reserve(f);
        face_materials.reserve(f);
    }

    bool read(std::string_view text) {
        reserve(text);
        bool ok = each_line(text, [&](int number, Line line) {
            const std::string_view key = line.word();
            if (key.empty()) return true;
            if (key == "v") {
                float p[3];
                if (!line.number(p[0]) || !line.number(p[1]) || !line.number(p[2]))
                    return fail(source.name, number, "a vertex needs three numbers");
                // A w or a colour after them is not used.
                positions.push_back(p[0]);
                positions.push_back(p[1]);
                positions.push_back(p[2]);
            } else if (key == "vt") {
                float t[2] = {0, 0};
                if (!line.number(t[0])) return fail(source.name, number, "a texture coordinate needs a number");
                line.number(t[1]);
                uvs.push_back(t[0]);
                uvs.push_back(t[1]);
            } else if (key == "vn") {
                normal_count++;
            } else if (key == "f") {
                return face(number, line);
            } else if (key == "o" || key == "g") {
                // `o` starts a new object, `g` one of a new name (a group may
                // be taken up again); faces before any name form one of their own.
                std::string next(line.tail().substr(0, SCENE_NAME_MAX));
                if (!face_sizes.empty() && (key == "o" || next != name || !named)) finish_object();
                name = std::move(next);
                named = true;
            } else if (key == "usemtl") {
                material = scene_find_material(scene, std::string(line.tail()));
            } else if (key == "mtllib") {
                for (std::string_view w = line.word(); !w.empty(); w = line.word()) {
                    std::string file;
                    if (!scene_join_name(folder, std::string(w), file))
                        return fail(source.name, number, "material library '" + std::string(w) + "' is outside the production folder");
                    std::string bytes;
                    if (!source.read || !source.read(file, bytes))
                        return fail(source.name, number, "material library '" + file + "' cannot be read");
                    if (!read_mtl(file, bytes)) return false;
                }
            }
            return true;
        });
        if (ok) finish_object();
        return ok;
    }
};

// The first statement of an OBJ text is one of these.
bool starts_as_obj(std::string_view text) {
    static const char* const FIRST[] = {"v", "vt", "vn", "vp", "f", "o", "g", "s", "mtllib", "usemtl", "l", "p"};
    bool found = false, is_obj = false;
    each_line(text.substr(0, 1 << 16), [&](int, Line line) {
        const std::string_view key = line.word();
        if (key.empty()) return true;
        found = true;
        for (const char* k : FIRST) is_obj |= key == k;
        return false;
    });
    return found && is_obj;
}

}  // namespace

std::unique_ptr<Scene> scene_read_obj(const uint8_t* data, size_t size, const SceneSource& source, std::string& error) {
    error.clear();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (text.find('\0') != std::string_view::npos || !starts_as_obj(text)) return nullptr;
    // Text takes about as many bytes per record as the records themselves
    // (a 30-byte "v" line is a 64-byte vertex, a face line 15 to 40 bytes for
    // 76): guess twice the file, not the binary formats' six times, and let
    // the blocks grow when it is short.
    auto scene = std::make_unique<Scene>(2 * size);
    scene->kind = SCENE_OBJ;
    ReaderObj reader(source, error, *scene);
    if (!reader.read(text)) return nullptr;
    return scene;
}
