// A glTF 2.0 writer for test fixtures: binary data and JSON pieces gathered
// by index, written as a .glb container, or as .gltf text whose buffer is a
// data URI or an external file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "scene3d/scene.h"

// Each add method appends one JSON object as text to its list and returns that object's index,
// which later objects use to refer to it. All binary data goes into bin, the single buffer that
// every view names. Tests fill nodes, materials, images and textures by hand before calling one of
// the writers at the end.
struct GltfBuilder {
    std::string bin;
    std::vector<std::string> views, accessors, meshes, nodes, materials, images, textures;
    // The default scene has node 0 as its only root.
    std::string scenes = "[{\"nodes\": [0]}]";
    std::string extra;  // more top-level members, each followed by ", "

    // An empty list gives "[]", and items are separated by ", ".
    static std::string join(const std::vector<std::string>& items) {
        std::string out = "[";
        for (size_t i = 0; i < items.size(); i++) out += (i ? ", " : "") + items[i];
        return out + "]";
    }
    // Copies each value's bytes in host order; glTF data is little-endian, which matches on
    // little-endian machines.
    template <class T>
    static std::string pack(std::initializer_list<T> values) {
        std::string out;
        for (T v : values) out.append(reinterpret_cast<const char*>(&v), sizeof v);
        return out;
    }

    // A buffer view over `data`, four-byte aligned in the binary buffer.
    int view(const std::string& data, int stride = 0) {
        while (bin.size() % 4) bin += '\0';
        // The offset is read after padding: with 6 bytes already in bin, two zero bytes are added
        // and the view starts at 8.
        std::string v = "{\"buffer\": 0, \"byteOffset\": " + std::to_string(bin.size()) +
                        ", \"byteLength\": " + std::to_string(data.size());
        // A stride of 0 leaves out byteStride, so the elements are tightly packed.
        if (stride) v += ", \"byteStride\": " + std::to_string(stride);
        views.push_back(v + "}");
        bin += data;
        return static_cast<int>(views.size()) - 1;
    }
    // A negative view index leaves out bufferView. `more` is pasted just before the closing brace,
    // so it needs its own leading ", ".
    int accessor(int view_index, int component, size_t count, const char* type, bool normalized = false,
                 const std::string& more = "") {
        std::string a = "{\"componentType\": " + std::to_string(component) + ", \"count\": " + std::to_string(count) +
                        ", \"type\": \"" + type + "\"";
        if (view_index >= 0) a += ", \"bufferView\": " + std::to_string(view_index);
        if (normalized) a += ", \"normalized\": true";
        accessors.push_back(a + more + "}");
        return static_cast<int>(accessors.size()) - 1;
    }
    int floats(std::initializer_list<float> values, const char* type) {
        // The fourth character of the type gives the component count: "VEC3" has '3', so nine
        // floats make three elements, and "SCALAR" has 'L', so it counts one element per value.
        // 5126 is glTF's float component type.
        const size_t n = type[3] == '2' ? 2 : type[3] == '3' ? 3 : 1;
        return accessor(view(pack(values)), 5126, values.size() / n, type);
    }
    // 5125 is glTF's unsigned 32-bit integer component type, with one index per value.
    int indices32(std::initializer_list<uint32_t> values) { return accessor(view(pack(values)), 5125, values.size(), "SCALAR"); }
    // A mesh of one primitive; `more` adds members to the primitive.
    int mesh(int positions, int indices = -1, const std::string& more = "") {
        // An index accessor of -1 leaves the primitive unindexed; `more` lands inside the
        // primitive and needs a leading ", ".
        std::string p = "{\"attributes\": {\"POSITION\": " + std::to_string(positions) + "}";
        if (indices >= 0) p += ", \"indices\": " + std::to_string(indices);
        meshes.push_back("{\"primitives\": [" + p + more + "}]}");
        return static_cast<int>(meshes.size()) - 1;
    }

    // Nodes, meshes, accessors and bufferViews are always written, as "[]" when empty. Materials,
    // images and textures are written only when non-empty.
    std::string json(const std::string& buffer) const {
        std::string j = "{\"asset\": {\"version\": \"2.0\"}, " + extra + "\"scene\": 0, \"scenes\": " + scenes +
                        ", \"nodes\": " + join(nodes) + ", \"meshes\": " + join(meshes) +
                        ", \"accessors\": " + join(accessors) + ", \"bufferViews\": " + join(views);
        if (!materials.empty()) j += ", \"materials\": " + join(materials);
        if (!images.empty()) j += ", \"images\": " + join(images);
        if (!textures.empty()) j += ", \"textures\": " + join(textures);
        return j + ", \"buffers\": [" + buffer + "]}";
    }
    // byteLength counts bin without trailing padding; with no uri, the buffer is the GLB binary
    // chunk.
    std::string buffer_with(const std::string& uri) const {
        return "{\"byteLength\": " + std::to_string(bin.size()) + (uri.empty() ? "" : ", \"uri\": \"" + uri + "\"") + "}";
    }

    static std::string base64(const std::string& data) {
        static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        for (size_t i = 0; i < data.size(); i += 3) {
            // Three bytes form a 24-bit group, and missing bytes read as zero; the tail writes '='
            // for each missing byte, so two trailing bytes become three digits and one "=".
            uint32_t v = uint32_t(uint8_t(data[i])) << 16;
            if (i + 1 < data.size()) v |= uint32_t(uint8_t(data[i + 1])) << 8;
            if (i + 2 < data.size()) v |= uint8_t(data[i + 2]);
            out += digits[v >> 18 & 63];
            out += digits[v >> 12 & 63];
            out += i + 1 < data.size() ? digits[v >> 6 & 63] : '=';
            out += i + 2 < data.size() ? digits[v & 63] : '=';
        }
        return out;
    }

    std::string glb() const {
        // The JSON chunk is padded with spaces and the binary chunk with zeros, each to a multiple
        // of four bytes.
        std::string text = json(buffer_with(""));
        while (text.size() % 4) text += ' ';
        std::string b = bin;
        while (b.size() % 4) b += '\0';
        // Each chunk is its padded length, then a type tag, then its data.
        std::string body = pack<uint32_t>({uint32_t(text.size()), 0x4E4F534Au}) + text +
                           pack<uint32_t>({uint32_t(b.size()), 0x004E4942u}) + b;
        // The 12-byte header holds a tag, version 2 and the total length: a 100-byte JSON chunk
        // and an 8-byte binary chunk give 12 + 8 + 100 + 8 + 8 = 136.
        return pack<uint32_t>({0x46546C67u, 2u, uint32_t(12 + body.size())}) + body;
    }
    // The whole buffer travels inside the JSON as a base64 data URI, so no other file is needed.
    std::string gltf_embedded() const {
        return json(buffer_with("data:application/octet-stream;base64," + base64(bin)));
    }
    // The binary data must be supplied separately under `uri`, for instance through FileMap.
    std::string gltf_external(const std::string& uri) const { return json(buffer_with(uri)); }
};

// Files by name, for a scene's SceneSource.
struct FileMap {
    std::map<std::string, std::string> files;
    // The lookup captures this, so the map must outlive the returned source; an unknown name
    // returns false and leaves `out` untouched.
    SceneSource source(const std::string& name) const {
        return SceneSource{name, [this](const std::string& file, std::string& out) {
                               auto it = files.find(file);
                               if (it == files.end()) return false;
                               out = it->second;
                               return true;
                           }};
    }
};

inline std::unique_ptr<Scene> read_scene(const std::string& bytes, const SceneSource& source, std::string& error) {
    return scene_from_file(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), source, error);
}

// Every corner of the object's faces (opaque, then transparent) as "x y z",
// or "x y z u v" with `uv`.
inline std::vector<std::string> corner_texts(const SceneObject& o, bool uv) {
    std::vector<std::string> out;
    // Opaque faces come before transparent ones, and corners follow each face's own order.
    for (const SceneArray<Face>* list : {&o.faces, &o.transparent_faces})
        for (const Face& f : *list)
            for (int c = 0; c < f.corner_count; c++) {
                const float* p = o.vertices[f.corners[c].vertex].pos;
                // %g drops trailing zeros, so 1.5 prints as "1.5" and 2 as "2"; snprintf cuts the
                // text at the buffer size rather than overrunning it.
                char buf[96];
                if (uv)
                    std::snprintf(buf, sizeof buf, "%g %g %g %g %g", p[0], p[1], p[2], f.corners[c].u, f.corners[c].v);
                else
                    std::snprintf(buf, sizeof buf, "%g %g %g", p[0], p[1], p[2]);
                out.push_back(buf);
            }
    return out;
}
