// glTF 2.0 reader (.glb container or .gltf text with external, data-URI or
// container buffers): the triangles of every mesh node of the default scene,
// placed by the node hierarchy, one object per node; materials from the
// metallic-roughness model as docs/scenes.md maps them. Every length and
// index the file states is checked against the bytes behind it before use.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "scene3d/scene.h"
#include "scene3d/scene_internal.h"
#include "scene3d/scene_json.h"

namespace {

// Compared with the first four bytes of the data read little-endian; a match selects the binary
// container path, anything else must look like a JSON object.
constexpr uint32_t GLB_MAGIC = 0x46546C67;  // "glTF"
// Chunk type values, compared with the type word at offset 16 for the first chunk and at next + 4
// for the optional second one.
constexpr uint32_t GLB_JSON = 0x4E4F534A;
constexpr uint32_t GLB_BIN = 0x004E4942;

// Vertices and corners the objects may hold per byte read: a file without
// shared meshes needs at most four (one-byte indices of a strip), the rest is
// for meshes that several nodes place.
constexpr uint64_t BUDGET_PER_BYTE = 16;

// The glTF componentType codes; component_size gives their byte widths, and accessor() lets only
// codes from its caller's list through, so an element size computed there is never zero.
enum Component { BYTE = 5120, UNSIGNED_BYTE = 5121, SHORT = 5122, UNSIGNED_SHORT = 5123, UNSIGNED_INT = 5125, FLOAT = 5126 };

// Extensions a file may require that the reader honours (or that change
// nothing it reads).
const char* const KNOWN_REQUIRED[] = {"KHR_lights_punctual", "KHR_materials_emissive_strength", "KHR_materials_unlit"};

// Assembles the value byte by byte, so the result does not depend on host byte order and `p` needs
// no alignment.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// 0 for any other code.
size_t component_size(int type) {
    switch (type) {
        case BYTE:
        case UNSIGNED_BYTE: return 1;
        case SHORT:
        case UNSIGNED_SHORT: return 2;
        case UNSIGNED_INT:
        case FLOAT: return 4;
    }
    return 0;
}

// Components per element for a glTF type name; 0 for an unknown name, which never equals the 1, 2
// or 3 components that accessor() is asked for.
int type_components(const std::string& type) {
    if (type == "SCALAR") return 1;
    if (type == "VEC2") return 2;
    if (type == "VEC3") return 3;
    if (type == "VEC4") return 4;
    if (type == "MAT2") return 4;
    if (type == "MAT3") return 9;
    if (type == "MAT4") return 16;
    return 0;
}

// Normalized signed values are divided by their largest positive value and clamped, because the
// most negative one would fall below -1: a BYTE of -128 gives -1.0079, clamped to -1. UNSIGNED_INT
// is never normalized here, and every other code is read as a FLOAT. memcpy copies without needing
// `p` to be aligned.
float read_component(const uint8_t* p, int type, bool normalized) {
    switch (type) {
        case BYTE: {
            const int8_t v = static_cast<int8_t>(p[0]);
            return normalized ? std::max(v / 127.0f, -1.0f) : v;
        }
        case UNSIGNED_BYTE: return normalized ? p[0] / 255.0f : p[0];
        case SHORT: {
            int16_t v;
            std::memcpy(&v, p, 2);
            return normalized ? std::max(v / 32767.0f, -1.0f) : v;
        }
        case UNSIGNED_SHORT: {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return normalized ? v / 65535.0f : v;
        }
        case UNSIGNED_INT: {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return static_cast<float>(v);
        }
        default: {
            float v;
            std::memcpy(&v, p, 4);
            return v;
        }
    }
}

// Index components come only in the three unsigned types; the default case reads UNSIGNED_INT as
// four little-endian bytes.
uint32_t read_index(const uint8_t* p, int type) {
    switch (type) {
        case UNSIGNED_BYTE: return p[0];
        case UNSIGNED_SHORT: return uint32_t(p[0]) | uint32_t(p[1]) << 8;
        default: return le32(p);
    }
}

// A column-major 4x4 matrix, as glTF writes them.
struct Mat4 {
    // Starts as the identity; element (row, column c) lives at m[c * 4 + row].
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    // Returns this × b: entry (row, c) = Σk this(row, k) · b(k, c). walk() forms parent × local,
    // so a node's own transform is applied to its points first.
    Mat4 operator*(const Mat4& b) const {
        Mat4 r;
        for (int c = 0; c < 4; c++)
            for (int row = 0; row < 4; row++) {
                double s = 0;
                for (int k = 0; k < 4; k++) s += m[k * 4 + row] * b.m[c * 4 + k];
                r.m[c * 4 + row] = s;
            }
        return r;
    }
    // The determinant of the upper-left 3×3 part; a negative value means the transform mirrors,
    // and build_object then reverses each triangle's winding.
    double det3() const {
        return m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
               m[8] * (m[1] * m[6] - m[5] * m[2]);
    }
};

// Where an accessor's elements are: `count` elements of `components`
// components each, the first at `data`, one every `stride` bytes. Null data:
// every element is zero.
struct Accessor {
    // Stride is the distance in bytes from one element to the next; it equals the element size for
    // tight data, and the byte stride of the buffer view when one is given.
    const uint8_t* data = nullptr;
    size_t stride = 0;
    size_t count = 0;
    int type = FLOAT;
    int components = 0;
    bool normalized = false;

    // Component c of element i. For SHORT VEC3 data with stride 6, component 2 of element 1 is
    // read at data + 6 + 2 · 2 = data + 10.
    float get(size_t i, int c) const {
        if (!data) return 0;
        return read_component(data + i * stride + c * component_size(type), type, normalized);
    }
};

// A view of bytes owned elsewhere (the caller's data or `owned`); it frees nothing.
struct Bytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// read() drives the whole walk: parse the JSON, check the version and the required extensions, set
// the budget, then load buffers, then materials, then nodes, each step stopping at its first
// failure.
struct ReaderGltf {
    const SceneSource& source;
    std::string& error;
    Scene& scene;
    JsonValue root;
    std::string folder;
    // Set by scene_read_gltf_mode before read(); only buffer 0 without a uri takes it.
    Bytes bin;  // the .glb container's binary chunk
    std::vector<Bytes> buffers;
    // The strings are held through unique_ptr, so the Bytes and Accessor pointers into them stay
    // valid while the vector grows; they live as long as the reader.
    std::vector<std::unique_ptr<std::string>> owned;  // decoded and external buffers, sparse copies
    // Filled in file order, while scene.materials receives them at its front and so holds them
    // newest first.
    std::vector<const Material*> materials;           // by glTF material index
    // Vertices and corners the objects may still take: a multiple of the
    // bytes read, so that nodes sharing a mesh cannot ask for more memory
    // than the files justify.
    uint64_t budget = 0;
    // Set when a primitive with a mode below 4 is dropped; note_unused reports it once.
    bool skipped_points = false;
    SceneReadMode mode = SCENE_READ_ONLY;

    // `folder` is the scene name's directory with its trailing slash, or empty when the name has
    // none.
    ReaderGltf(const SceneSource& s, std::string& e, Scene& sc, SceneReadMode m)
        : source(s), error(e), scene(sc), folder(scene_folder_of(s.name)), mode(m) {}

    // Keeps only the first message, so a deeper, more precise error is not overwritten by its
    // callers; returns false so a caller can write `return fail(...)`.
    bool fail(const std::string& what) {
        if (error.empty()) error = what;
        return false;
    }

    // The top-level member `name` when it is an array, else null.
    const JsonValue* list(const char* name) const {
        const JsonValue* v = root.get(name);
        return v && v->is_array() ? v : nullptr;
    }
    // Element `index` of the top-level array `name`, null when there is none.
    const JsonValue* item(const char* name, double index) const {
        // `!(index >= 0)` also rejects NaN; a fractional index such as 1.5 gives null, as does an
        // element that is not an object.
        const JsonValue* l = list(name);
        if (!l || !(index >= 0) || index >= static_cast<double>(l->items.size()) || index != std::floor(index))
            return nullptr;
        const JsonValue& v = l->items[static_cast<size_t>(index)];
        return v.is_object() ? &v : nullptr;
    }
    // Returns `fallback` when the object is null, the key is absent or its value is not a number.
    static double number(const JsonValue* object, const char* key, double fallback) {
        const JsonValue* v = object ? object->get(key) : nullptr;
        return v && v->is_number() ? v->number : fallback;
    }
    static bool has(const JsonValue* object, const char* key) { return object && object->get(key); }
    // A whole number in [0, limit) stored under `key`; false when it is absent or not one.
    static bool whole(const JsonValue* object, const char* key, uint64_t limit, uint64_t& out) {
        const JsonValue* v = object ? object->get(key) : nullptr;
        if (!v || !v->is_number() || !(v->number >= 0) || v->number >= static_cast<double>(limit) ||
            v->number != std::floor(v->number))
            return false;
        out = static_cast<uint64_t>(v->number);
        return true;
    }

    // --- Buffers -------------------------------------------------------------

    static int base64_value(unsigned char c) {
        // Accepts both the standard alphabet and the URL-safe one ('-' and '_'); any other
        // character gives -1.
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+' || c == '-') return 62;
        if (c == '/' || c == '_') return 63;
        return -1;
    }

    // A "data:" URI's bytes (base64 only).
    bool data_uri(const std::string& uri, const std::string& what, std::string& out) {
        // The seven characters just before the comma must read ";base64", as in
        // "data:application/octet-stream;base64,…".
        const size_t comma = uri.find(',');
        if (comma == std::string::npos || uri.compare(comma - std::min<size_t>(comma, 7), 7, ";base64") != 0)
            return fail(what + ": only base64 data URIs are read");
        out.clear();
        // Four characters carry three bytes; the extra 3 covers a payload whose length is not a
        // multiple of four.
        out.reserve((uri.size() - comma) / 4 * 3 + 3);
        // Every character adds 6 bits to `acc`, and a byte is written as soon as 8 or more are
        // waiting, so four characters give three bytes. At most 12 bits are ever needed, which a
        // uint32_t holds while older bits shift out.
        uint32_t acc = 0;
        int bits = 0;
        for (size_t i = comma + 1; i < uri.size(); i++) {
            const unsigned char c = static_cast<unsigned char>(uri[i]);
            // The first '=' ends the data; bits that never made a whole byte are dropped.
            if (c == '=') break;
            const int v = base64_value(c);
            if (v < 0) return fail(what + ": bad character in its base64 data");
            acc = acc << 6 | static_cast<uint32_t>(v);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                out += static_cast<char>(acc >> bits & 0xFF);
            }
        }
        return true;
    }

    // "%XY" with two hex digits becomes one byte ("a%20b" gives "a b"); a '%' without two hex
    // digits after it is kept as it is, and '+' stays '+'.
    static std::string percent_decode(const std::string& uri) {
        std::string out;
        for (size_t i = 0; i < uri.size(); i++) {
            auto hex = [](char c) {
                return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            };
            if (uri[i] == '%' && i + 2 < uri.size() && hex(uri[i + 1]) >= 0 && hex(uri[i + 2]) >= 0) {
                out += static_cast<char>(hex(uri[i + 1]) * 16 + hex(uri[i + 2]));
                i += 2;
            } else {
                out += uri[i];
            }
        }
        return out;
    }

    // The bytes a URI names (data URI or a file beside the scene).
    bool uri_bytes(const std::string& uri, const std::string& what, std::string& out) {
        // Data URIs are decoded in place; any other uri is a file name relative to the scene's
        // folder, and scene_join_name refuses absolute names, schemes and names that climb above
        // that folder.
        if (uri.compare(0, 5, "data:") == 0) return data_uri(uri, what, out);
        std::string name;
        if (!scene_join_name(folder, percent_decode(uri), name))
            return fail(what + " '" + uri + "' is outside the production folder");
        // An empty reader callback counts as a read failure.
        if (!source.read || !source.read(name, out)) return fail(what + " '" + name + "' cannot be read");
        return true;
    }

    // Each uri-backed buffer adds 16 budget units per byte read; the binary chunk's bytes were
    // already counted in read(). A buffer may hold more bytes than its byteLength (a binary chunk
    // padded to four bytes holds up to 3 more) and is cut to that length, but never fewer.
    bool load_buffers() {
        const JsonValue* l = list("buffers");
        if (!l) return true;
        for (size_t i = 0; i < l->items.size(); i++) {
            const JsonValue& b = l->items[i];
            const std::string what = "buffer " + std::to_string(i);
            uint64_t length;
            if (!whole(&b, "byteLength", uint64_t(1) << 53, length)) return fail(what + " has no valid byteLength");
            Bytes bytes;
            const JsonValue* uri = b.get("uri");
            if (uri && uri->is_string()) {
                auto data = std::make_unique<std::string>();
                if (!uri_bytes(uri->text, what, *data)) return false;
                budget += BUDGET_PER_BYTE * data->size();
                bytes = {reinterpret_cast<const uint8_t*>(data->data()), data->size()};
                owned.push_back(std::move(data));
            } else if (i == 0 && bin.data) {
                bytes = bin;
            } else {
                return fail(what + " has no uri and there is no binary chunk for it");
            }
            if (length > bytes.size)
                return fail(what + " declares " + std::to_string(length) + " bytes but holds " + std::to_string(bytes.size));
            bytes.size = static_cast<size_t>(length);
            buffers.push_back(bytes);
        }
        return true;
    }

    // A buffer view's bytes and stride (0 when it has none).
    bool view(uint64_t index, Bytes& out, size_t& stride, const std::string& what) {
        // The checks keep every view inside its buffer.
        const JsonValue* v = item("bufferViews", static_cast<double>(index));
        if (!v) return fail(what + " names buffer view " + std::to_string(index) + ", which does not exist");
        uint64_t buffer, offset = 0, length;
        if (!whole(v, "buffer", buffers.size(), buffer))
            return fail("buffer view " + std::to_string(index) + " names no valid buffer");
        if (has(v, "byteOffset") && !whole(v, "byteOffset", uint64_t(1) << 53, offset))
            return fail("buffer view " + std::to_string(index) + " has a bad byteOffset");
        if (!whole(v, "byteLength", uint64_t(1) << 53, length))
            return fail("buffer view " + std::to_string(index) + " has no valid byteLength");
        const Bytes& b = buffers[buffer];
        // Testing offset first keeps b.size - offset from wrapping around below zero.
        if (offset > b.size || length > b.size - offset)
            return fail("buffer view " + std::to_string(index) + " needs " + std::to_string(offset + length) +
                        " bytes of buffer " + std::to_string(buffer) + ", which holds " + std::to_string(b.size));
        uint64_t s = 0;
        // A stride, when present, is a multiple of 4 from 4 to 252.
        if (has(v, "byteStride") && (!whole(v, "byteStride", 253, s) || s < 4 || s % 4))
            return fail("buffer view " + std::to_string(index) + " has a bad byteStride");
        out = {b.data + offset, static_cast<size_t>(length)};
        stride = static_cast<size_t>(s);
        return true;
    }

    // Accessor `index`, which must have `want` components of one of `types`.
    bool accessor(uint64_t index, int want, std::initializer_list<int> types, Accessor& a, const std::string& what) {
        const std::string name = "accessor " + std::to_string(index);
        const JsonValue* acc = item("accessors", static_cast<double>(index));
        if (!acc) return fail(what + " names " + name + ", which does not exist");
        const JsonValue* type = acc->get("type");
        a.components = type && type->is_string() ? type_components(type->text) : 0;
        a.type = static_cast<int>(number(acc, "componentType", 0));
        if (a.components != want || std::find(types.begin(), types.end(), a.type) == types.end())
            return fail(name + " (" + what + ") has a type or component type that does not fit");
        const JsonValue* norm = acc->get("normalized");
        a.normalized = norm && norm->kind == JsonValue::BOOLEAN && norm->boolean;
        uint64_t count;
        if (!whole(acc, "count", uint64_t(1) << 32, count)) return fail(name + " has no valid count");
        a.count = static_cast<size_t>(count);
        // `element` is a tight element's size, and a view stride may widen the distance between
        // elements but never shrink it below that.
        const size_t element = component_size(a.type) * static_cast<size_t>(a.components);
        a.stride = element;
        uint64_t view_index;
        if (whole(acc, "bufferView", uint64_t(1) << 32, view_index)) {
            Bytes bytes;
            size_t stride;
            if (!view(view_index, bytes, stride, name)) return false;
            uint64_t offset = 0;
            if (has(acc, "byteOffset") && !whole(acc, "byteOffset", uint64_t(1) << 53, offset))
                return fail(name + " has a bad byteOffset");
            if (stride) {
                if (stride < element) return fail(name + ": its buffer view's byteStride is shorter than an element");
                a.stride = stride;
            }
            // The last element ends at offset + stride × (count − 1) + element: 10 FLOAT VEC3
            // elements with stride 16 need 16 × 9 + 12 = 156 bytes.
            const uint64_t need = count ? offset + uint64_t(a.stride) * (count - 1) + element : 0;
            if (need > bytes.size)
                return fail(name + " needs " + std::to_string(need) + " bytes of buffer view " +
                            std::to_string(view_index) + ", which holds " + std::to_string(bytes.size));
            a.data = bytes.data + offset;
        } else if (has(acc, "bufferView")) {
            return fail(name + " names no valid buffer view");
        } else if (count > budget) {
            return fail(name + " has more elements than the file can justify");
        }
        if (const JsonValue* sparse = acc->get("sparse")) return apply_sparse(*sparse, a, name);
        return true;
    }

    // Copies the accessor's elements into one tight array and writes the
    // sparse values over them.
    bool apply_sparse(const JsonValue& sparse, Accessor& a, const std::string& name) {
        uint64_t count;
        // The limit is count + 1 because whole() excludes it, so the sparse count may equal the
        // accessor's count.
        if (!whole(&sparse, "count", uint64_t(a.count) + 1, count))
            return fail(name + ": its sparse count is missing or larger than its count");
        const JsonValue* ind = sparse.get("indices");
        const JsonValue* val = sparse.get("values");
        uint64_t iview, vview, ioffset = 0, voffset = 0;
        if (!whole(ind, "bufferView", uint64_t(1) << 32, iview) || !whole(val, "bufferView", uint64_t(1) << 32, vview))
            return fail(name + ": its sparse indices or values name no buffer view");
        // An offset that is missing or not a valid whole number leaves 0.
        whole(ind, "byteOffset", uint64_t(1) << 53, ioffset);
        whole(val, "byteOffset", uint64_t(1) << 53, voffset);
        const int itype = static_cast<int>(number(ind, "componentType", 0));
        if (itype != UNSIGNED_BYTE && itype != UNSIGNED_SHORT && itype != UNSIGNED_INT)
            return fail(name + ": its sparse indices have a bad component type");
        const size_t element = component_size(a.type) * static_cast<size_t>(a.components);
        Bytes ib, vb;
        size_t unused;
        if (!view(iview, ib, unused, name) || !view(vview, vb, unused, name)) return false;
        // Both sides of each test stay in range because the offset is checked against the view
        // size before the subtraction.
        if (ioffset > ib.size || count * component_size(itype) > ib.size - ioffset || voffset > vb.size ||
            count * element > vb.size - voffset)
            return fail(name + ": its sparse indices or values run past their buffer views");
        // Zero-filled, so an accessor without its own data starts from zeros, as Accessor::get
        // would read it.
        auto dense = std::make_unique<std::string>(a.count * element, '\0');
        uint8_t* out = reinterpret_cast<uint8_t*>(dense->data());
        if (a.data)
            for (size_t i = 0; i < a.count; i++) std::memcpy(out + i * element, a.data + i * a.stride, element);
        for (uint64_t k = 0; k < count; k++) {
            const uint32_t at = read_index(ib.data + ioffset + k * component_size(itype), itype);
            // Each sparse index is checked before it is used to write into the copy.
            if (at >= a.count) return fail(name + ": sparse index " + std::to_string(at) + " is past its count");
            std::memcpy(out + size_t(at) * element, vb.data + voffset + k * element, element);
        }
        a.data = out;
        a.stride = element;
        owned.push_back(std::move(dense));
        return true;
    }

    // --- Materials -----------------------------------------------------------

    // The picture of texture `index`: its file name, or its bytes when the
    // file holds it.
    bool texture(uint64_t index, Material& m, const std::string& what) {
        const JsonValue* t = item("textures", static_cast<double>(index));
        if (!t) return fail(what + " names texture " + std::to_string(index) + ", which does not exist");
        uint64_t source_index;
        if (!whole(t, "source", uint64_t(1) << 32, source_index)) return true;  // no picture: untextured
        const JsonValue* image = item("images", static_cast<double>(source_index));
        if (!image) return fail("texture " + std::to_string(index) + " names an image that does not exist");
        const std::string name = "image " + std::to_string(source_index);
        const JsonValue* uri = image->get("uri");
        uint64_t view_index;
        if (uri && uri->is_string() && uri->text.compare(0, 5, "data:") != 0) {
            std::string joined;
            const std::string decoded = percent_decode(uri->text);
            if (!scene_join_name(folder, decoded, joined))
                return fail(name + " '" + uri->text + "' is outside the production folder");
            m.map_file = decoded;
        } else if (uri && uri->is_string()) {
            auto bytes = std::make_unique<std::string>();
            if (!data_uri(uri->text, name, *bytes)) return false;
            m.map_bytes = std::shared_ptr<const std::string>(std::move(bytes));
            m.map_file = source.name + "#" + name;
        } else if (whole(image, "bufferView", uint64_t(1) << 32, view_index)) {
            Bytes bytes;
            size_t stride;
            if (!view(view_index, bytes, stride, name)) return false;
            // The bytes are copied, so the material does not depend on the reader's buffers; a
            // view stride, if present, is ignored for pictures.
            m.map_bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(bytes.data), bytes.size);
            m.map_file = source.name + "#" + name;
        } else {
            return fail(name + " has neither a uri nor a buffer view");
        }
        m.texture = 1;
        return true;
    }

    // Needs an array of at least `n` entries; non-number entries, like a shorter array, leave the
    // defaults in `out`.
    static void colour(const JsonValue* object, const char* key, float* out, int n) {
        const JsonValue* v = object ? object->get(key) : nullptr;
        if (!v || !v->is_array() || v->items.size() < static_cast<size_t>(n)) return;
        for (int i = 0; i < n; i++)
            if (v->items[i].is_number()) out[i] = static_cast<float>(v->items[i].number);
    }

    // Metallic and roughness default to 1 and are clamped to [0, 1]. With base 0.8, metallic 0 and
    // roughness 0.5, specular = 0.04 × 0.5 = 0.02; with metallic 1 it is 0.8 × 0.5 = 0.4, and
    // shininess = 128 × 0.25 = 32.
    bool read_materials() {
        const JsonValue* l = list("materials");
        if (!l) return true;
        for (size_t i = 0; i < l->items.size(); i++) {
            const JsonValue& src = l->items[i];
            auto m = std::make_unique<Material>();
            const JsonValue* name = src.get("name");
            m->name = name && name->is_string() ? name->text.substr(0, SCENE_NAME_MAX) : "material " + std::to_string(i);
            const JsonValue* pbr = src.get("pbrMetallicRoughness");
            float base[4] = {1, 1, 1, 1};
            colour(pbr, "baseColorFactor", base, 4);
            const float metallic = std::clamp(static_cast<float>(number(pbr, "metallicFactor", 1)), 0.0f, 1.0f);
            const float roughness = std::clamp(static_cast<float>(number(pbr, "roughnessFactor", 1)), 0.0f, 1.0f);
            for (int k = 0; k < 3; k++) {
                m->diffuse[k] = base[k];
                // Dielectrics reflect about 4 %, metals their own colour; a
                // rough surface spreads its highlight into nothing.
                m->specular[k] = (0.04f + (base[k] - 0.04f) * metallic) * (1 - roughness);
            }
            m->shininess = 128 * (1 - roughness) * (1 - roughness);
            m->shininess_strength = 1 - roughness;
            float emissive[3] = {0, 0, 0};
            colour(&src, "emissiveFactor", emissive, 3);
            const JsonValue* ext = src.get("extensions");
            const float strength =
                static_cast<float>(number(ext ? ext->get("KHR_materials_emissive_strength") : nullptr, "emissiveStrength", 1));
            // Emission is carried in the ambient colour, scaled by the extension's strength (1
            // when absent).
            for (int k = 0; k < 3; k++) m->ambient[k] = emissive[k] * strength;
            const JsonValue* mode = src.get("alphaMode");
            const std::string alpha_mode = mode && mode->is_string() ? mode->text : "OPAQUE";
            // BLEND turns alpha into transparency (alpha 0.25 gives 0.75); any other mode name,
            // OPAQUE included, leaves the material's transparency as it was created.
            if (alpha_mode == "BLEND") {
                m->transparency = 1 - std::clamp(base[3], 0.0f, 1.0f);
            } else if (alpha_mode == "MASK") {
                // Faces below the cut-off vanish; the others are opaque.
                m->transparency = base[3] < number(&src, "alphaCutoff", 0.5) ? 1.0f : 0.0f;
            }
            const JsonValue* two = src.get("doubleSided");
            m->two_sided = two && two->kind == JsonValue::BOOLEAN && two->boolean;
            uint64_t tex;
            // A bad texture reference aborts the whole read, not just this material.
            if (whole(pbr ? pbr->get("baseColorTexture") : nullptr, "index", uint64_t(1) << 32, tex) &&
                !texture(tex, *m, "material " + std::to_string(i)))
                return false;
            // `materials` keeps a plain pointer; ownership moves into the scene on the next line.
            materials.push_back(m.get());
            scene.materials.insert(scene.materials.begin(), std::move(m));
        }
        return true;
    }

    // --- Meshes and nodes ----------------------------------------------------

    struct Primitive {
        Accessor positions, uv[2], indices;
        bool indexed = false, has_uv[2] = {false, false};
        int mode = 4;
        const Material* material = nullptr;
        size_t triangles = 0;
    };

    // The mode defaults to 4 (triangle list) when absent. Modes 0–3 are accepted here but get no
    // triangles and are dropped by build_object; 5 is a strip, 6 a fan.
    bool read_primitive(const JsonValue& p, const std::string& what, Primitive& out) {
        out.mode = static_cast<int>(number(&p, "mode", 4));
        if (out.mode < 0 || out.mode > 6) return fail(what + " has an unknown mode");
        const JsonValue* attributes = p.get("attributes");
        uint64_t index;
        if (!whole(attributes, "POSITION", uint64_t(1) << 32, index)) return fail(what + " has no POSITION");
        if (!accessor(index, 3, {FLOAT, BYTE, UNSIGNED_BYTE, SHORT, UNSIGNED_SHORT}, out.positions, what + " POSITION"))
            return false;
        const char* uv_names[2] = {"TEXCOORD_0", "TEXCOORD_1"};
        for (int k = 0; k < 2; k++) {
            if (!whole(attributes, uv_names[k], uint64_t(1) << 32, index)) continue;
            // A UV set may hold more elements than POSITION but not fewer, since build_object
            // reads one per vertex.
            if (!accessor(index, 2, {FLOAT, UNSIGNED_BYTE, UNSIGNED_SHORT, BYTE, SHORT}, out.uv[k], what + " " + uv_names[k]))
                return false;
            if (out.uv[k].count < out.positions.count)
                return fail(what + " has fewer " + uv_names[k] + " than POSITION elements");
            out.has_uv[k] = true;
        }
        if (whole(&p, "indices", uint64_t(1) << 32, index)) {
            if (!accessor(index, 1, {UNSIGNED_BYTE, UNSIGNED_SHORT, UNSIGNED_INT}, out.indices, what + " indices"))
                return false;
            out.indexed = true;
        } else if (has(&p, "indices")) {
            return fail(what + " names no valid indices accessor");
        }
        // Seven indices give 7 / 3 = 2 list triangles (the leftover index is ignored) or 7 − 2 = 5
        // strip or fan triangles.
        const size_t n = out.indexed ? out.indices.count : out.positions.count;
        if (out.mode == 4) out.triangles = n / 3;
        else if (out.mode == 5 || out.mode == 6) out.triangles = n >= 3 ? n - 2 : 0;
        uint64_t material;
        // The index must be below the number of materials read; a material member that is present
        // but invalid fails.
        if (whole(&p, "material", materials.size(), material)) out.material = materials[material];
        else if (has(&p, "material")) return fail(what + " names a material that does not exist");
        return true;
    }

    // Without indices, corner i is vertex i; an indices accessor with no data reads every index as
    // 0.
    uint32_t corner_index(const Primitive& p, size_t i) const {
        if (!p.indexed) return static_cast<uint32_t>(i);
        const Accessor& a = p.indices;
        return a.data ? read_index(a.data + i * a.stride, a.type) : 0;
    }

    // The object of a node with mesh `mesh_index`, placed by `world`.
    bool build_object(const JsonValue& node, uint64_t node_index, uint64_t mesh_index, const Mat4& world) {
        const JsonValue* mesh = item("meshes", static_cast<double>(mesh_index));
        const std::string mesh_name = "mesh " + std::to_string(mesh_index);
        if (!mesh) return fail("node " + std::to_string(node_index) + " names " + mesh_name + ", which does not exist");
        const JsonValue* prims = mesh->get("primitives");
        if (!prims || !prims->is_array()) return fail(mesh_name + " has no primitives");
        std::vector<Primitive> list;
        size_t vertex_total = 0, face_total = 0;
        bool uv_any[2] = {false, false};
        for (size_t i = 0; i < prims->items.size(); i++) {
            Primitive p;
            if (!read_primitive(prims->items[i], mesh_name + " primitive " + std::to_string(i), p)) return false;
            if (p.mode < 4) {
                skipped_points = true;
                continue;
            }
            vertex_total += p.positions.count;
            face_total += p.triangles;
            uv_any[0] |= p.has_uv[0];
            uv_any[1] |= p.has_uv[1];
            list.push_back(p);
        }
        const uint64_t cost = uint64_t(vertex_total) + 3 * uint64_t(face_total);
        // Nodes that share a mesh are charged again each time they place it.
        if (cost > budget) return fail("node " + std::to_string(node_index) + ": its meshes hold more than the file can justify");
        budget -= cost;

        SceneObject& obj = scene.add_object();
        const JsonValue* name = node.get("name");
        const JsonValue* mname = mesh->get("name");
        // The name comes from the node, else the mesh, else "node N", cut to SCENE_NAME_MAX.
        obj.name = name && name->is_string() ? name->text
                   : mname && mname->is_string() ? mname->text
                                                 : "node " + std::to_string(node_index);
        obj.name.resize(std::min(obj.name.size(), SCENE_NAME_MAX));
        scene_array_reset(obj.vertices, vertex_total);
        scene_array_reset(obj.faces, face_total);
        scene_array_reset(obj.corner_store, 3 * face_total);
        // One texture set for each TEXCOORD_k that any primitive has; primitives without it fill
        // their range with zeros, so entry i always belongs to vertex i.
        for (int k = 0; k < 2; k++) {
            if (!uv_any[k]) continue;
            obj.texcoord_sets.emplace_back(scene.resource());
            scene_array_reset(obj.texcoord_sets.back().entries, vertex_total);
        }
        const double* m = world.m;
        const bool mirrored = world.det3() < 0;
        Vertex* verts = obj.vertices.data();
        Face* faces = obj.faces.data();
        FaceCorner* corners = obj.corner_store.data();
        size_t base = 0, face = 0;
        for (size_t pi = 0; pi < list.size(); pi++) {
            const Primitive& p = list[pi];
            const Accessor& pos = p.positions;
            const size_t nv = pos.count;
            for (size_t i = 0; i < nv; i++) {
                double x, y, z;
                // Plain float positions are copied directly; every other case goes through get(),
                // which handles the other types, normalization and absent data (zeros).
                if (pos.type == FLOAT && pos.data) {
                    float f[3];
                    std::memcpy(f, pos.data + i * pos.stride, sizeof f);
                    x = f[0], y = f[1], z = f[2];
                } else {
                    x = pos.get(i, 0), y = pos.get(i, 1), z = pos.get(i, 2);
                }
                float* out = verts[base + i].pos;
                // Column-major product with the world matrix: x' = m0·x + m4·y + m8·z + m12, and
                // likewise for y' and z'.
                out[0] = static_cast<float>(m[0] * x + m[4] * y + m[8] * z + m[12]);
                out[1] = static_cast<float>(m[1] * x + m[5] * y + m[9] * z + m[13]);
                out[2] = static_cast<float>(m[2] * x + m[6] * y + m[10] * z + m[14]);
            }
            int set = 0;
            for (int k = 0; k < 2; k++) {
                if (!uv_any[k]) continue;
                TexCoord* entries = obj.texcoord_sets[set++].entries.data() + base;
                for (size_t i = 0; i < nv; i++) {
                    // Pictures are drawn with their first row at v = 1, as
                    // the other formats' texture coordinates have it.
                    entries[i] = p.has_uv[k] ? TexCoord{p.uv[k].get(i, 0), 1 - p.uv[k].get(i, 1), int(base + i), 0}
                                             : TexCoord{0, 0, int(base + i), 0};
                }
            }
            // Corners take their u and v from TEXCOORD_0 only.
            const TexCoord* uv = uv_any[0] ? obj.texcoord_sets[0].entries.data() : nullptr;
            for (size_t t = 0; t < p.triangles; t++) {
                uint32_t c[3];
                // Triangle t of a strip uses (t, t+1, t+2) for even t and (t+1, t, t+2) for odd t:
                // t = 1 gives corners 2, 1, 3. A fan uses (0, t+1, t+2).
                if (p.mode == 4) {
                    c[0] = corner_index(p, 3 * t), c[1] = corner_index(p, 3 * t + 1), c[2] = corner_index(p, 3 * t + 2);
                } else if (p.mode == 5) {
                    // Every other strip triangle turns the other way.
                    c[0] = corner_index(p, t + (t & 1)), c[1] = corner_index(p, t + 1 - (t & 1));
                    c[2] = corner_index(p, t + 2);
                } else {
                    c[0] = corner_index(p, 0), c[1] = corner_index(p, t + 1), c[2] = corner_index(p, t + 2);
                }
                // Mirroring reverses the apparent winding; swapping two corners restores the front
                // side.
                if (mirrored) std::swap(c[1], c[2]);
                Face& f = faces[face];
                f.corner_count = 3;
                f.corners = corners + 3 * face;
                f.material = p.material;
                for (int k = 0; k < 3; k++) {
                    // Indices are checked against this primitive's own vertex count before `base`
                    // moves them into the object's vertex array; on failure the half-filled object
                    // stays, but the caller discards the whole scene.
                    if (c[k] >= nv)
                        return fail(mesh_name + " primitive " + std::to_string(pi) + ": index " + std::to_string(c[k]) +
                                    " is past the vertex count " + std::to_string(nv));
                    FaceCorner& corner = f.corners[k];
                    corner.vertex = static_cast<uint32_t>(base + c[k]);
                    if (uv) corner.u = uv[corner.vertex].u, corner.v = uv[corner.vertex].v;
                }
                face++;
            }
            base += nv;
        }
        // The materials were all read before the nodes.
        if (mode == SCENE_READ_PREPARED) scene_prepare_in(scene, obj);
        return true;
    }

    // A matrix member replaces translation, rotation and scale; non-number entries become 0.
    // Otherwise the rotation quaternion (x, y, z, w) becomes a 3×3 matrix whose columns are scaled
    // by the scale and followed by the translation; arrays of the wrong length are ignored, and
    // the identity quaternion (0, 0, 0, 1) gives the identity rotation.
    bool local_matrix(const JsonValue& node, uint64_t index, Mat4& out) {
        const JsonValue* matrix = node.get("matrix");
        if (matrix) {
            if (!matrix->is_array() || matrix->items.size() != 16)
                return fail("node " + std::to_string(index) + " has a matrix that is not 16 numbers");
            for (int i = 0; i < 16; i++) out.m[i] = matrix->items[i].is_number() ? matrix->items[i].number : 0;
            return true;
        }
        double t[3] = {0, 0, 0}, r[4] = {0, 0, 0, 1}, s[3] = {1, 1, 1};
        auto get = [&](const char* key, double* v, size_t n) {
            const JsonValue* a = node.get(key);
            if (!a || !a->is_array() || a->items.size() != n) return;
            for (size_t i = 0; i < n; i++)
                if (a->items[i].is_number()) v[i] = a->items[i].number;
        };
        get("translation", t, 3);
        get("rotation", r, 4);
        get("scale", s, 3);
        const double x = r[0], y = r[1], z = r[2], w = r[3];
        const double rot[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),
                               2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
                               2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y)};
        for (int c = 0; c < 3; c++)
            for (int row = 0; row < 3; row++) out.m[c * 4 + row] = rot[c * 3 + row] * s[c];
        out.m[12] = t[0], out.m[13] = t[1], out.m[14] = t[2];
        return true;
    }

    // `seen` marks every node visited in this read, so a cycle or a node named by two parents
    // fails instead of recursing forever or being placed twice; the recursion depth is therefore
    // at most the node count.
    bool walk(uint64_t index, const Mat4& parent, std::vector<uint8_t>& seen) {
        const JsonValue* node = item("nodes", static_cast<double>(index));
        if (!node) return fail("node " + std::to_string(index) + " does not exist");
        if (seen[index]) return fail("node " + std::to_string(index) + " is reached twice in the node hierarchy");
        seen[index] = 1;
        Mat4 local;
        if (!local_matrix(*node, index, local)) return false;
        const Mat4 world = parent * local;
        uint64_t mesh;
        if (whole(node, "mesh", uint64_t(1) << 32, mesh) && !build_object(*node, index, mesh, world)) return false;
        const JsonValue* children = node->get("children");
        if (children && children->is_array())
            for (const JsonValue& c : children->items) {
                // seen.size() is the node count, so the index passed on is in range.
                if (!c.is_number() || !(c.number >= 0) || c.number >= static_cast<double>(seen.size()))
                    return fail("node " + std::to_string(index) + " has a child that does not exist");
                if (!walk(static_cast<uint64_t>(c.number), world, seen)) return false;
            }
        return true;
    }

    // The default scene is `scene` when present, else scene 0. A file without scenes places every
    // node that no other node lists as a child; with no nodes at all, nothing is placed and the
    // read still succeeds.
    bool read_nodes() {
        const JsonValue* nodes = list("nodes");
        const size_t count = nodes ? nodes->items.size() : 0;
        std::vector<uint8_t> seen(count, 0);
        std::vector<uint64_t> roots;
        uint64_t which = 0;
        const JsonValue* scenes = list("scenes");
        if (scenes && !scenes->items.empty()) {
            if (has(&root, "scene") && !whole(&root, "scene", scenes->items.size(), which))
                return fail("the default scene does not exist");
            const JsonValue* list_nodes = scenes->items[which].get("nodes");
            if (list_nodes && list_nodes->is_array())
                for (const JsonValue& n : list_nodes->items) {
                    if (!n.is_number() || !(n.number >= 0) || n.number >= static_cast<double>(count))
                        return fail("scene " + std::to_string(which) + " names a node that does not exist");
                    roots.push_back(static_cast<uint64_t>(n.number));
                }
        } else {
            // No scene: every node that is nobody's child.
            std::vector<uint8_t> child(count, 0);
            for (size_t i = 0; i < count; i++) {
                const JsonValue* c = nodes->items[i].get("children");
                if (c && c->is_array())
                    for (const JsonValue& n : c->items)
                        if (n.is_number() && n.number >= 0 && n.number < static_cast<double>(count))
                            child[static_cast<size_t>(n.number)] = 1;
            }
            for (size_t i = 0; i < count; i++)
                if (!child[i]) roots.push_back(i);
        }
        for (uint64_t r : roots)
            if (!walk(r, Mat4(), seen)) return false;
        return true;
    }

    // One trace line for each kind of content read and left aside.
    void note_unused() {
        std::vector<std::string> left;
        for (const char* what : {"animations", "skins"})
            if (list(what) && !list(what)->items.empty()) left.push_back(what);
        const JsonValue* meshes = list("meshes");
        bool morph = false;
        for (size_t i = 0; meshes && i < meshes->items.size() && !morph; i++) {
            const JsonValue* prims = meshes->items[i].get("primitives");
            for (size_t k = 0; prims && prims->is_array() && k < prims->items.size(); k++)
                morph |= has(&prims->items[k], "targets");
        }
        if (morph) left.push_back("morph targets");
        const JsonValue* ext = root.get("extensions");
        if (list("cameras") && !list("cameras")->items.empty()) left.push_back("cameras");
        if (ext && ext->get("KHR_lights_punctual")) left.push_back("lights");
        if (!left.empty()) {
            std::string line = "glTF scene '" + source.name + "': ";
            for (size_t i = 0; i < left.size(); i++) line += (i ? ", " : "") + left[i];
            scene.notes.push_back(line + " read and not used");
        }
        if (skipped_points)
            scene.notes.push_back("glTF scene '" + source.name + "': points and lines skipped (only triangles are drawn)");
    }

    // Materials must be read before the nodes, because build_object takes its materials from the
    // `materials` vector. The 4096 added to the budget lets very small files place their meshes.
    bool read(const uint8_t* json, size_t json_size) {
        std::string parse_error;
        if (!json_parse(reinterpret_cast<const char*>(json), json_size, root, parse_error))
            return fail("bad JSON, " + parse_error);
        if (!root.is_object()) return fail("the JSON text is not an object");
        const JsonValue* asset = root.get("asset");
        const JsonValue* version = asset ? asset->get("version") : nullptr;
        // Any asset.version beginning with "2." is accepted.
        if (!version || !version->is_string() || version->text.compare(0, 2, "2.") != 0)
            return fail("not a glTF 2.0 file (asset.version is not 2.x)");
        if (const JsonValue* req = root.get("extensionsRequired"); req && req->is_array())
            for (const JsonValue& e : req->items) {
                bool known = false;
                for (const char* k : KNOWN_REQUIRED) known |= e.is_string() && e.text == k;
                if (!known) return fail("requires the extension '" + (e.is_string() ? e.text : "?") + "', which is not read");
            }
        budget += BUDGET_PER_BYTE * (json_size + bin.size) + 4096;
        if (!load_buffers() || !read_materials()) return false;
        if (!read_nodes()) return false;
        note_unused();
        return true;
    }
};

// Skips an optional UTF-8 byte-order mark and whitespace; the first remaining byte must be '{'.
bool looks_like_json_object(const uint8_t* data, size_t size) {
    size_t i = size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    while (i < size && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n')) i++;
    return i < size && data[i] == '{';
}

}  // namespace

// Returns null with an empty error when the data is neither a container nor a JSON object, which
// scene_from_file takes as leave to try OBJ; every other failure returns null with the error
// prefixed by the scene name.
std::unique_ptr<Scene> scene_read_gltf_mode(const uint8_t* data, size_t size, const SceneSource& source,
                                            std::string& error, SceneReadMode mode) {
    error.clear();
    const bool glb = size >= 4 && le32(data) == GLB_MAGIC;
    if (!glb && !looks_like_json_object(data, size)) return nullptr;
    auto scene = std::make_unique<Scene>(SCENE_MEMORY_PER_FILE_BYTE * size);
    scene->kind = SCENE_GLTF;
    ReaderGltf reader(source, error, *scene, mode);
    const uint8_t* json = data;
    size_t json_size = size;
    if (glb) {
        // The container header holds the magic, the version at 4, the total length at 8, then the
        // first chunk's length at 12 and type at 16; requiring a total of at least 20 keeps total
        // − 20 from wrapping below.
        if (size < 20 || le32(data + 8) < 20) {
            reader.fail("the file is cut short in its header");
        } else if (le32(data + 4) != 2) {
            reader.fail("container version " + std::to_string(le32(data + 4)) + " is not 2");
        } else if (le32(data + 8) > size) {
            reader.fail("the file is cut short (" + std::to_string(size) + " of " + std::to_string(le32(data + 8)) + " bytes)");
        } else {
            const size_t total = le32(data + 8);
            const size_t json_length = le32(data + 12);
            if (le32(data + 16) != GLB_JSON || json_length > total - 20) {
                reader.fail("the first chunk is not a whole JSON chunk");
            } else {
                json = data + 20;
                json_size = json_length;
                // Chunks start on 4-byte boundaries: a JSON chunk of 1001 bytes puts the next
                // chunk header at 20 + 1004 = 1024.
                const size_t next = 20 + ((json_length + 3) & ~size_t(3));
                // The binary chunk is optional and only taken when it directly follows the JSON
                // chunk with the matching type.
                if (next + 8 <= total && le32(data + next + 4) == GLB_BIN) {
                    const size_t bin_length = le32(data + next);
                    if (bin_length > total - next - 8) reader.fail("the binary chunk runs past the end of the file");
                    else reader.bin = {data + next + 8, bin_length};
                }
            }
        }
    }
    if (error.empty()) reader.read(json, json_size);
    if (!error.empty()) {
        error = "glTF scene '" + source.name + "': " + error;
        return nullptr;
    }
    return scene;
}

std::unique_ptr<Scene> scene_read_gltf(const uint8_t* data, size_t size, const SceneSource& source, std::string& error) {
    return scene_read_gltf_mode(data, size, source, error, SCENE_READ_ONLY);
}

// Keeps the trailing slash: "models/car.gltf" gives "models/", and a name without '/' gives "".
std::string scene_folder_of(const std::string& name) {
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

namespace {

// The parts of a '/'- or '\\'-separated name, "." and empty parts left out.
std::vector<std::string> name_parts(const std::string& name) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = end + 1;
    }
    return parts;
}

}  // namespace

// Fails on an empty or absolute name and on a colon before any separator (or a colon with no
// separator at all), which also rejects drive letters. The result uses '/' and starts with '/'
// only when the folder does.
bool scene_join_name(const std::string& folder, const std::string& name, std::string& out) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    const size_t colon = name.find(':');
    if (colon != std::string::npos && name.find_first_of("/\\") > colon) return false;  // a scheme ("http:", "file:")
    std::vector<std::string> kept;
    // ".." parts of the folder cancel the parts before them; ".." parts it cannot cancel stay at
    // its front.
    for (std::string& part : name_parts(folder)) {
        if (part == ".." && !kept.empty() && kept.back() != "..") kept.pop_back();
        else kept.push_back(std::move(part));
    }
    // The name may climb back through the folder's own parts, never above them.
    size_t depth = kept.size() - static_cast<size_t>(std::count(kept.begin(), kept.end(), std::string("..")));
    // With folder "scenes/car/" and name "../tex/a.png", "car" is removed and the result is
    // "scenes/tex/a.png"; "../../../x" fails, as it climbs above the folder.
    for (std::string& part : name_parts(name)) {
        if (part == "..") {
            if (depth == 0) return false;
            depth--;
            kept.pop_back();
        } else {
            kept.push_back(std::move(part));
            depth++;
        }
    }
    // A name that ends at the folder's own top (such as "..") names no file and fails.
    if (depth == 0) return false;
    out = !folder.empty() && folder[0] == '/' ? "/" : "";
    for (size_t i = 0; i < kept.size(); i++) out += (i ? "/" : "") + kept[i];
    return true;
}
