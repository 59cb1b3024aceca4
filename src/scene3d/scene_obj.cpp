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

// A word ends at a blank, a line's end or the text's end.
bool word_ends(const char* p, const char* end) { return p == end || blank(*p) || *p == '\n'; }

// Adds the digits from p on to `mantissa` (wrapping past 19 digits, which
// the callers refuse anyway), eight at a time while eight are there: the
// usual SWAR steps, pairs then fours then the eight.
uint64_t read_digits(const char*& p, const char* end, uint64_t mantissa) {
    while (end - p >= 8) {
        uint64_t chunk;
        std::memcpy(&chunk, p, 8);
        if (((chunk & 0xF0F0F0F0F0F0F0F0) | (((chunk + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) >> 4)) !=
            0x3333333333333333)
            break;
        chunk -= 0x3030303030303030;
        chunk = chunk * 10 + (chunk >> 8);
        chunk = ((chunk & 0x000000FF000000FF) * (100 + (1000000ULL << 32)) +
                 ((chunk >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32))) >> 32;
        mantissa = mantissa * 100000000 + chunk;
        p += 8;
    }
    while (p < end && static_cast<unsigned>(*p - '0') < 10) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
    return mantissa;
}

// Plain decimals ("-12.5", "0.0139707746") of at most 15 digits, from p (the
// blanks before it skipped) to the end of its word: the digits as a whole
// number, exact in a double, divided by an exact power of ten (correctly
// rounded in double), then rounded to float. False for any other word (an
// exponent, a sign '+'), which from_chars then reads. `p` ends after the word.
inline bool read_decimal(const char*& p, const char* end, float& out) {
    static const double POW10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    while (p < end && blank(*p)) p++;
    const bool negative = p < end && *p == '-';
    p += negative;
    const char* const first = p;
    uint64_t mantissa = read_digits(p, end, 0);
    ptrdiff_t digits = p - first, fraction = 0;
    if (p < end && *p == '.') {
        const char* const point = ++p;
        mantissa = read_digits(p, end, mantissa);
        fraction = p - point;
        digits += fraction;
    }
    if (!word_ends(p, end) || digits == 0 || digits > 15) return false;
    const double v = static_cast<double>(mantissa) / POW10[fraction];
    out = static_cast<float>(negative ? -v : v);
    return true;
}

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

    static bool decimal(std::string_view w, float& out) {
        const char* p = w.data();
        return read_decimal(p, w.data() + w.size(), out);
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
    // Built in place by emplace_back: field by field, where a brace-built
    // temporary is stored in pieces and read back whole, a stall each.
    Corner() = default;
    Corner(uint32_t v_, int32_t vt_, int32_t vn_) : v(v_), vt(vt_), vn(vn_) {}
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

    SceneReadMode mode;

    ReaderObj(const SceneSource& s, std::string& e, Scene& sc, SceneReadMode m) : source(s), error(e), scene(sc), mode(m) {}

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
        // Its materials are complete: a library is read whole where it is named.
        if (mode == SCENE_READ_PREPARED) scene_prepare_in(scene, obj);
    }

    // One statement of the text, cut into words: every statement the fast
    // paths of `read` leave (rare ones, and any line they do not take whole).
    bool statement(int number, Line line) {
        const std::string_view key = line.word();
        if (key.empty()) return true;
        if (key == "v") {
            float p[3];
            if (!line.number(p[0]) || !line.number(p[1]) || !line.number(p[2]))
                return fail(source.name, number, "a vertex needs three numbers");
            // A w or a colour after them is not used.
            positions.insert(positions.end(), p, p + 3);
        } else if (key == "vt") {
            float t[2] = {0, 0};
            if (!line.number(t[0])) return fail(source.name, number, "a texture coordinate needs a number");
            line.number(t[1]);
            uvs.insert(uvs.end(), t, t + 2);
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
    }

    // A face line's corners, all in the plain forms "v", "v/vt", "v//vn" and
    // "v/vt/vn" of in-range indices; the end of the line, or null (nothing
    // kept) for anything else, which `face` then reads.
    const char* fast_face(const char* p, const char* end) {
        const size_t first = corners.size();
        const size_t v_count = positions.size() / 3, vt_count = uvs.size() / 2;
        uint32_t n = 0;
        for (;; n++) {
            while (p < end && blank(*p)) p++;
            if (p == end || *p == '\n') break;
            int32_t v, vt = -1, vn = -1;
            bool ok = fast_index(p, end, v_count, v);
            if (ok && p < end && *p == '/') {
                if (++p < end && *p != '/') ok = fast_index(p, end, vt_count, vt);
                if (ok && p < end && *p == '/') ok = fast_index(++p, end, normal_count, vn);
            }
            if (!ok || !word_ends(p, end)) {
                corners.resize(first);
                return nullptr;
            }
            corners.emplace_back(static_cast<uint32_t>(v), vt, vn);
        }
        if (n < 3) {
            corners.resize(first);
            return nullptr;
        }
        face_sizes.push_back(n);
        face_materials.push_back(material);
        return p;
    }

    // An index as `index` reads it, from p up to the next '/' or the word's
    // end; false for any other word (or an index out of range).
    static bool fast_index(const char*& p, const char* end, size_t count, int32_t& out) {
        const bool negative = p < end && *p == '-';
        const char* const digits = p + negative;
        const char* q = digits;
        long long v = 0;
        while (q < end && static_cast<unsigned>(*q - '0') < 10 && q - digits < 12) v = v * 10 + (*q++ - '0');
        if (q == digits || (!word_ends(q, end) && *q != '/')) return false;
        v = negative ? static_cast<long long>(count) - v : v - 1;
        if (v < 0 || v >= static_cast<long long>(count)) return false;
        out = static_cast<int32_t>(v);
        p = q;
        return true;
    }

    // `count` plain decimals from p; the end of the line (whatever follows
    // them, usually nothing, is not used), or null when one is missing or of
    // another form.
    static const char* fast_numbers(const char* p, const char* end, float* out, int count) {
        for (int k = 0; k < count; k++)
            if (!read_decimal(p, end, out[k])) return nullptr;
        while (p < end && *p != '\n') p++;
        return p;
    }

    static const char* line_end(const char* p, const char* end) {
        const void* nl = std::memchr(p, '\n', static_cast<size_t>(end - p));
        return nl ? static_cast<const char*>(nl) : end;
    }

    // One pass over the text, a line at a time: positions, texture
    // coordinates, normals and faces in their usual forms straight from the
    // bytes, every other line (and any of those in an unusual form) through
    // `statement`, which gives the same result or the error.
    bool read(std::string_view text) {
        // A vertex takes a 30-byte "v" line, a "vt" line and a face or two:
        // room for one per 64 bytes spares most copies as the lists grow.
        positions.reserve(3 * (text.size() / 64));
        uvs.reserve(2 * (text.size() / 64));
        const char* p = text.data();
        const char* const end = p + text.size();
        for (int number = 1; p < end; number++) {
            const char* q = p;
            while (q < end && blank(*q)) q++;
            const ptrdiff_t left = end - q;
            const char* eol = nullptr;  // where a fast path left the line
            if (left >= 2 && q[0] == 'v' && blank(q[1])) {
                float v[3];
                if ((eol = fast_numbers(q + 2, end, v, 3))) {
                    positions.push_back(v[0]);
                    positions.push_back(v[1]);
                    positions.push_back(v[2]);
                }
            } else if (left >= 3 && q[0] == 'v' && q[1] == 't' && blank(q[2])) {
                // A third number (w) is not used; one alone goes the long way.
                float t[2];
                if ((eol = fast_numbers(q + 3, end, t, 2))) {
                    uvs.push_back(t[0]);
                    uvs.push_back(t[1]);
                }
            } else if (left >= 3 && q[0] == 'v' && q[1] == 'n' && blank(q[2])) {
                normal_count++;
                eol = line_end(q, end);
            } else if (left >= 2 && q[0] == 'f' && blank(q[1])) {
                eol = fast_face(q + 2, end);
            }
            if (!eol) {
                eol = line_end(p, end);
                if (!statement(number, Line{std::string_view(p, static_cast<size_t>(eol - p))})) return false;
            }
            p = eol < end ? eol + 1 : end;
        }
        finish_object();
        return true;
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

std::unique_ptr<Scene> scene_read_obj_mode(const uint8_t* data, size_t size, const SceneSource& source,
                                           std::string& error, SceneReadMode mode) {
    error.clear();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (text.find('\0') != std::string_view::npos || !starts_as_obj(text)) return nullptr;
    // Text takes about as many bytes per record as the records themselves
    // (a 30-byte "v" line is a 64-byte vertex, a face line 15 to 40 bytes for
    // 76): guess twice the file, not the binary formats' six times, and let
    // the blocks grow when it is short.
    auto scene = std::make_unique<Scene>(2 * size);
    scene->kind = SCENE_OBJ;
    ReaderObj reader(source, error, *scene, mode);
    if (!reader.read(text)) return nullptr;
    return scene;
}

std::unique_ptr<Scene> scene_read_obj(const uint8_t* data, size_t size, const SceneSource& source, std::string& error) {
    return scene_read_obj_mode(data, size, source, error, SCENE_READ_ONLY);
}
