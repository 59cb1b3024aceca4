// Scenes: the objects, materials and texture coordinates read from 3DS,
// LightWave LWO2, glTF 2.0 and Wavefront OBJ files, and their preparation
// (normals, tangents, transparent faces). Pure data and pure functions: no
// SDL, GL or file layer here, so the readers are tested and fuzzed on byte
// buffers (the files a scene names come through a function of the caller).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <vector>

// ===========================================================================
// Data model
// ===========================================================================

// The large arrays of a scene (vertices, faces, corners, texture coordinates)
// live in the scene's own memory (SceneMemory), taken from the system in big
// blocks: a 500k-triangle scene needs tens of megabytes at once, and asking
// for them page by page costs more than reading the file.
template <class T>
using SceneArray = std::pmr::vector<T>;

// Sixteen floats, in this order. `weight` is scratch for scene_compute_normals;
// afterwards it holds 1 / (number of faces using the vertex), or 0 when no face
// uses it. `light` is the tangent-space light direction the bump render mode
// writes each frame.
struct Vertex {
    float pos[3];
    float weight;
    float normal[3];
    float tangent[3];
    float binormal[3];
    float light[3];
};
static_assert(sizeof(Vertex) == 16 * sizeof(float), "Vertex is sixteen floats");

struct FaceCorner {
    uint32_t vertex;  // index into the object's vertices (always below their count)
    float u, v;       // 0, 0 until texture coordinates are assigned
};

struct Material;

// Members ordered so that a face takes 40 bytes (no padding between them).
struct Face {
    FaceCorner* corners = nullptr;        // corner_count entries, owned by the object
    const Material* material = nullptr;   // none when the file names no (known) material
    float normal[3] = {0, 0, 0};          // unit face normal (0, 0, 0 for a degenerate face)
    int surface_tag = 0;                  // LWO2: index into Scene::tags, -1 for none; 0 for 3DS
    uint16_t corner_count = 0;            // 3 for 3DS; 3 or more for LWO2
    uint16_t flags = 0;                   // fourth word of the 3DS face record
};

struct TexCoord {
    float u, v;
    int vertex;   // LWO2 only
    int polygon;  // LWO2 only (per-polygon maps)
};

enum TexCoordKind { TEXCOORD_PER_VERTEX = 0, TEXCOORD_PER_POLYGON = 1 };

// For 3DS, entry i belongs to vertex i.
struct TexCoordSet {
    SceneArray<TexCoord> entries;
    int kind = TEXCOORD_PER_VERTEX;

    TexCoordSet() = default;
    explicit TexCoordSet(std::pmr::memory_resource* memory) : entries(memory) {}
};

struct Material {
    std::string name;
    std::optional<std::string> map_file;  // texture map file name, as written in the scene
    // glTF: a picture held by the scene itself (data URI or buffer view), the
    // file's bytes; map_file then names it for messages only.
    std::shared_ptr<const std::string> map_bytes;
    // 1 once a map file name is read; the texture slot after model_upload_tex.
    // LWO2 readers keep the clip index here until names are resolved.
    int texture = 0;
    float ambient[3] = {0, 0, 0};
    float diffuse[3] = {0.7f, 0.7f, 0.7f};
    float specular[3] = {0, 0, 0};
    float shininess = 1.0f;
    float shininess_strength = 0;
    float transparency = 0;
    bool two_sided = false;
    uint16_t map_tiling = 0;
    float map_u_scale = 1.0f;
    float map_v_scale = 1.0f;
    float map_u_offset = 0;
    float map_v_offset = 0;
    float map_rotation = 0;
};

struct SceneObject {
    std::string name;
    SceneArray<Vertex> vertices;
    SceneArray<Face> faces;              // after preparation: the opaque faces only
    SceneArray<Face> transparent_faces;  // filled by scene_split_transparent
    std::vector<TexCoordSet> texcoord_sets;  // newest first; empty = untextured object
    SceneArray<FaceCorner> corner_store;     // the corners every face points into
    uint8_t mesh_colour = 0;
    bool unsupported_polygons = false;    // LWO2: a POLS chunk of another type than FACE
    bool unsupported_map = false;         // LWO2: a VMAP/VMAD that is not a 2D TXUV map

    int vertex_count() const { return static_cast<int>(vertices.size()); }
    int face_count() const { return static_cast<int>(faces.size()); }
    int transparent_face_count() const { return static_cast<int>(transparent_faces.size()); }
    int texcoord_set_count() const { return static_cast<int>(texcoord_sets.size()); }

    SceneObject() = default;
    // Arrays in the given memory (a scene's).
    explicit SceneObject(std::pmr::memory_resource* memory)
        : vertices(memory), faces(memory), transparent_faces(memory), corner_store(memory) {}
    // Faces point into corner_store: an object moves, it is never copied.
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;
    SceneObject(SceneObject&&) noexcept = default;
    SceneObject& operator=(SceneObject&&) noexcept = default;
};

struct SceneTag {
    std::string name;
    const Material* material = nullptr;  // the surface of that name, once resolved
};

struct SceneClip {
    uint32_t index = 0;
    std::string file;
};

enum SceneKind { SCENE_3DS = 1, SCENE_LWO2 = 2, SCENE_GLTF = 3, SCENE_OBJ = 4 };

// Memory for one scene's arrays, released with the scene. `expected` is a
// guess of the bytes needed (the readers pass a multiple of the file size).
class SceneMemory : public std::pmr::memory_resource {
public:
    explicit SceneMemory(size_t expected);
    ~SceneMemory() override;
    SceneMemory(const SceneMemory&) = delete;
    SceneMemory& operator=(const SceneMemory&) = delete;
    // Bytes of the blocks this scene holds (whether new or kept from a scene
    // that went before).
    size_t held_bytes() const;

    struct Block;

private:
    // A kept block of at least `want` bytes (and at most twice that), or null.
    static Block* take_freed(size_t want);
    // Keeps a block for a later scene, or unmaps it when enough are kept.
    static void give_back(Block* b);
    void* do_allocate(size_t bytes, size_t alignment) override;
    // Nothing is returned before the scene goes (but see scene_memory.cpp).
    void do_deallocate(void* p, size_t bytes, size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    Block* blocks_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
    size_t expected_;
};

// A number no scene of this process had before.
uint64_t scene_next_id();

struct Scene {
    // First member: the arrays below live in it and must go before it does.
    std::unique_ptr<SceneMemory> memory;
    int kind = 0;
    // Newest first (each material read goes to the front). Faces point at these.
    std::vector<std::unique_ptr<Material>> materials;
    std::vector<SceneTag> tags;    // LWO2: in file order, numbered from 0
    std::vector<SceneClip> clips;  // LWO2: in file order
    std::vector<SceneObject> objects;  // in file order
    int transparent_object_count = 0;  // set by scene_split_transparent
    // What a reader read and left out (glTF animation, skins...), one line
    // each, for the loader to trace.
    std::vector<std::string> notes;
    // Different for every scene the process makes (never reused): what the
    // renderer keys its buffers on, since a new scene may get a freed one's address.
    uint64_t id = scene_next_id();

    int material_count() const { return static_cast<int>(materials.size()); }
    int object_count() const { return static_cast<int>(objects.size()); }

    explicit Scene(size_t expected_bytes = 0) : memory(std::make_unique<SceneMemory>(expected_bytes)) {}
    std::pmr::memory_resource* resource() const { return memory.get(); }
    // A new object (its arrays in the scene's memory) at the end of the array.
    SceneObject& add_object() { return objects.emplace_back(resource()); }
};

// ===========================================================================
// Readers (bytes in memory; nothing is prepared)
// ===========================================================================

// 3D Studio file. Null when the buffer does not start with the main chunk
// (0x4D4D). Damaged files give what could be read; this never fails otherwise.
std::unique_ptr<Scene> scene_read_3ds(const uint8_t* data, size_t size);
// LightWave object (IFF FORM of type LWO2). Null when the header is not
// "FORM" .... "LWO2". Damaged files give what could be read.
std::unique_ptr<Scene> scene_read_lwo(const uint8_t* data, size_t size);
// 3DS first, then LWO2 from the first byte; null when neither.
std::unique_ptr<Scene> scene_read(const uint8_t* data, size_t size);

// Reads another file a scene names (glTF buffers and pictures, OBJ material
// libraries) by its name relative to the production folder, as the engine
// finds data files. False when it cannot be read.
using SceneFileRead = std::function<bool(const std::string& name, std::string& out)>;

struct SceneSource {
    std::string name;    // the scene's own file: messages, and the folder other names start from
    SceneFileRead read;  // empty: no other file can be read
};

// glTF 2.0, a .glb container or .gltf JSON text (other formats: null and
// `error` empty). Damaged files, names that leave the production folder,
// extensions required but not read: null and `error` says what is wrong,
// naming the file. One object per node with a mesh, in the default scene's
// hierarchy, its vertices placed by the node's transform.
std::unique_ptr<Scene> scene_read_gltf(const uint8_t* data, size_t size, const SceneSource& source, std::string& error);
// Wavefront OBJ with its MTL material libraries: a text whose first
// statement is an OBJ one (others: null and `error` empty). Damaged files:
// null and `error`.
std::unique_ptr<Scene> scene_read_obj(const uint8_t* data, size_t size, const SceneSource& source, std::string& error);
// Every format, chosen by content (3DS, LWO2, glTF, OBJ), then prepared as
// scene_from_bytes prepares. Null with `error` empty when the bytes are none
// of them, with `error` set when they are a damaged glTF or OBJ.
std::unique_ptr<Scene> scene_from_file(const uint8_t* data, size_t size, const SceneSource& source, std::string& error);
// "3ds", "lwo2", "gltf", "obj" (`lower`), or "3DS", "LWO2", "glTF", "OBJ";
// "?" for another number.
const char* scene_kind_name(int kind, bool lower);
// The folder part of a file name, with its final '/' ("" for none).
std::string scene_folder_of(const std::string& name);
// `name` joined to `folder`, "." and ".." resolved. False when it is
// absolute, has a URI scheme or climbs above `folder`'s start (it would leave
// the production folder).
bool scene_join_name(const std::string& folder, const std::string& name, std::string& out);

// ===========================================================================
// Preparation
// ===========================================================================

// Face normals, vertex normals (mean of the unit face normals, not
// re-normalised) and, for textured objects, tangents and binormals. May be
// called again on a scene whose vertices moved.
void scene_compute_normals(Scene& scene);
// Moves every face whose material is transparent into the object's
// transparent faces; sets the scene's transparent object count. Once per scene.
void scene_split_transparent(Scene& scene);
// Read then prepare (compute normals, split transparent); null when neither format.
std::unique_ptr<Scene> scene_from_bytes(const uint8_t* data, size_t size);

// ===========================================================================
// Scene cache (shared scenes while the demo loads)
// ===========================================================================

constexpr int SCENE_CACHE_SIZE = 64;

// Names compare case-insensitively on the whole name, in insertion order.
// The cache does not own the scenes; entries are never removed.
struct SceneCache {
    struct Entry {
        std::string name;
        Scene* scene;
    };
    std::vector<Entry> entries;

    Scene* find(const char* name) const;
    // False (nothing entered) when the cache already holds SCENE_CACHE_SIZE entries.
    bool add(const char* name, Scene* scene);
    int count() const { return static_cast<int>(entries.size()); }
};

// Case-insensitive (ASCII) comparison of whole names.
bool scene_name_equal(const std::string& a, const std::string& b);

// ===========================================================================
// Loading through the data-file layer (scene_load.cpp, vantor_scene3d_load)
// ===========================================================================

// Reads `name` through the data-file layer (plain folder or archive, case
// ignored when the exact name is missing), then prepares it. While the engine
// is loading (play_state 0) and `shared` is 1, the scene comes from / goes to
// the engine's SceneCache; a full cache reports "Too many 3ds scenes. Only %i
// simultaneous scenes are supported." through log_error and the scene is
// returned without being entered. Null when the file cannot be opened or is
// no scene format (no message), or when it is a damaged glTF or OBJ scene
// (its error through log_error). Scenes live until the process ends.
Scene* scene_load(const char* name, int shared);
// The engine's cache (for tests and tools).
SceneCache& scene_cache();
