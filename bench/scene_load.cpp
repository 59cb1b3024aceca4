// Scene loading as scene_load does it (the file's bytes through the data-file
// layer, the reader, normals, tangents, transparent split) on the sheet
// workloads of 1k to 500k triangles, for LWO2, 3DS, glTF (.glb) and OBJ.
//
// The LWO2 files come from the workload generator (bench/make_scene_workload.sh
// writes them into $VANTOR_BENCH_SCENES, default build/bench/scenes); each is
// also written here as a 3DS file, a .glb file and an OBJ file (with its MTL
// library) of the same objects, vertices, texture coordinates and face
// materials. Counters: records_MB is what the loaded scene's records take,
// held_MB the scene memory's blocks, rss_MB how much resident memory the scene
// added (its file's bytes, read before and released after, are not counted; 0
// when it took blocks a scene before it left). Each iteration's scene goes
// before the next loads, so the next takes its blocks already touched, as
// malloc would give lib3ds its freed memory back; the engine's first load of
// a scene pays for fresh pages (huge pages from 2 MiB up). Compare the CPU
// column, with repetitions, on a shared machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

#include "engine/core.h"
#include "scene3d/scene.h"

#ifdef VANTOR_BENCH_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#endif

namespace {

std::string workload_dir() {
    const char* dir = std::getenv("VANTOR_BENCH_SCENES");
    return dir ? dir : VANTOR_BENCH_SCENES_DEFAULT;
}

std::string lwo_path(int faces) { return workload_dir() + "/sheets_" + std::to_string(faces) + ".lwo"; }
std::string tds_path(int faces) { return workload_dir() + "/sheets_" + std::to_string(faces) + ".3ds"; }
std::string glb_path(int faces) { return workload_dir() + "/sheets_" + std::to_string(faces) + ".glb"; }
std::string obj_path(int faces) { return workload_dir() + "/sheets_" + std::to_string(faces) + ".obj"; }

// 3DS writer for the converted workload.
struct Out3ds {
    std::string b;
    void u16(uint32_t v) {
        b += char(v & 0xFF);
        b += char(v >> 8 & 0xFF);
    }
    void u32(uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void f32(float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        u32(u);
    }
    void str(const std::string& s) { b += s + '\0'; }
    size_t open(uint16_t id) {
        u16(id);
        u32(0);
        return b.size() - 6;
    }
    void close(size_t at) {
        uint32_t len = static_cast<uint32_t>(b.size() - at);
        for (int i = 0; i < 4; i++) b[at + 2 + i] = char(len >> (8 * i) & 0xFF);
    }
};

// The same scene as a 3DS file: positions back in the file's axes, the
// per-vertex texture coordinates, faces grouped by material.
std::string to_3ds(const Scene& s) {
    Out3ds o;
    size_t main = o.open(0x4D4D);
    size_t editor = o.open(0x3D3D);
    for (auto m = s.materials.rbegin(); m != s.materials.rend(); ++m) {
        size_t mat = o.open(0xAFFF);
        size_t name = o.open(0xA000);
        o.str((*m)->name);
        o.close(name);
        size_t diffuse = o.open(0xA020);
        size_t rgb = o.open(0x0011);
        for (float c : (*m)->ambient) o.b += char(c * 255);
        o.close(rgb);
        o.close(diffuse);
        o.close(mat);
    }
    for (const SceneObject& obj : s.objects) {
        size_t object = o.open(0x4000);
        o.str(obj.name);
        size_t mesh = o.open(0x4100);
        size_t verts = o.open(0x4110);
        o.u16(obj.vertex_count());
        for (const Vertex& v : obj.vertices) {
            o.f32(v.pos[0]);
            o.f32(-v.pos[2]);
            o.f32(v.pos[1]);
        }
        o.close(verts);
        size_t faces = o.open(0x4120);
        o.u16(obj.face_count());
        for (const Face& f : obj.faces) {
            for (int c = 0; c < 3; c++) o.u16(f.corners[c].vertex);
            o.u16(0);
        }
        for (const auto& m : s.materials) {
            size_t group = o.open(0x4130);
            o.str(m->name);
            std::string list;
            int n = 0;
            for (size_t i = 0; i < obj.faces.size(); i++)
                if (obj.faces[i].material == m.get()) {
                    list += char(i & 0xFF);
                    list += char(i >> 8 & 0xFF);
                    n++;
                }
            o.u16(n);
            o.b += list;
            o.close(group);
        }
        o.close(faces);
        if (!obj.texcoord_sets.empty()) {
            std::vector<float> uv(2 * obj.vertices.size(), 0);
            for (const TexCoord& e : obj.texcoord_sets.back().entries) {
                uv[2 * e.vertex] = e.u;
                uv[2 * e.vertex + 1] = e.v;
            }
            size_t uvs = o.open(0x4140);
            o.u16(obj.vertex_count());
            for (float f : uv) o.f32(f);
            o.close(uvs);
        }
        o.close(mesh);
        o.close(object);
    }
    o.close(editor);
    o.close(main);
    return o.b;
}

// Corners of the object's faces grouped by material, in the order of the
// scene's materials (null last).
std::vector<std::pair<const Material*, std::vector<uint32_t>>> corners_by_material(const Scene& s, const SceneObject& obj) {
    std::vector<std::pair<const Material*, std::vector<uint32_t>>> groups;
    std::vector<const Material*> order;
    for (const auto& m : s.materials) order.push_back(m.get());
    order.push_back(nullptr);
    for (const Material* m : order) {
        std::vector<uint32_t> corners;
        for (const Face& f : obj.faces)
            if (f.material == m)
                for (int c = 0; c < 3; c++) corners.push_back(f.corners[c].vertex);
        if (!corners.empty()) groups.emplace_back(m, std::move(corners));
    }
    return groups;
}

// Per-vertex texture coordinates of the newest set (zeros without one).
std::vector<float> vertex_uvs(const SceneObject& obj) {
    std::vector<float> uv(2 * obj.vertices.size(), 0);
    if (!obj.texcoord_sets.empty())
        for (const TexCoord& e : obj.texcoord_sets.back().entries) {
            uv[2 * e.vertex] = e.u;
            uv[2 * e.vertex + 1] = e.v;
        }
    return uv;
}

// The same scene as a .glb: float positions and texture coordinates (v
// counted from the top, as glTF has it), 32-bit indices, one primitive per
// material of each object.
std::string to_glb(const Scene& s) {
    std::string bin, views, accessors, meshes, nodes, materials;
    auto add = [&](const void* data, size_t bytes, size_t count, int component, const char* type) {
        while (bin.size() % 4) bin += '\0';
        const size_t view = std::count(views.begin(), views.end(), '{');
        views += std::string(view ? ", " : "") + "{\"buffer\": 0, \"byteOffset\": " + std::to_string(bin.size()) +
                 ", \"byteLength\": " + std::to_string(bytes) + "}";
        bin.append(static_cast<const char*>(data), bytes);
        const size_t index = std::count(accessors.begin(), accessors.end(), '{');
        accessors += std::string(index ? ", " : "") + "{\"bufferView\": " + std::to_string(view) +
                     ", \"componentType\": " + std::to_string(component) + ", \"count\": " + std::to_string(count) +
                     ", \"type\": \"" + type + "\"}";
        return index;
    };
    std::vector<const Material*> order;
    for (const auto& m : s.materials) {
        order.push_back(m.get());
        char colour[96];
        std::snprintf(colour, sizeof colour, "[%.9g, %.9g, %.9g, 1]", m->diffuse[0], m->diffuse[1], m->diffuse[2]);
        materials += std::string(materials.empty() ? "" : ", ") + "{\"name\": \"" + m->name +
                     "\", \"pbrMetallicRoughness\": {\"baseColorFactor\": " + colour + "}}";
    }
    for (size_t i = 0; i < s.objects.size(); i++) {
        const SceneObject& obj = s.objects[i];
        std::vector<float> pos;
        for (const Vertex& v : obj.vertices) pos.insert(pos.end(), v.pos, v.pos + 3);
        std::vector<float> uv = vertex_uvs(obj);
        for (size_t k = 1; k < uv.size(); k += 2) uv[k] = 1 - uv[k];
        const size_t p = add(pos.data(), 4 * pos.size(), obj.vertices.size(), 5126, "VEC3");
        const size_t t = add(uv.data(), 4 * uv.size(), obj.vertices.size(), 5126, "VEC2");
        std::string prims;
        for (const auto& [m, corners] : corners_by_material(s, obj)) {
            const size_t ind = add(corners.data(), 4 * corners.size(), corners.size(), 5125, "SCALAR");
            prims += std::string(prims.empty() ? "" : ", ") + "{\"attributes\": {\"POSITION\": " + std::to_string(p) +
                     ", \"TEXCOORD_0\": " + std::to_string(t) + "}, \"indices\": " + std::to_string(ind);
            if (m) prims += ", \"material\": " + std::to_string(std::find(order.begin(), order.end(), m) - order.begin());
            prims += "}";
        }
        meshes += std::string(i ? ", " : "") + "{\"primitives\": [" + prims + "]}";
        nodes += std::string(i ? ", " : "") + "{\"name\": \"" + obj.name + "\", \"mesh\": " + std::to_string(i) + "}";
    }
    std::string roots;
    for (size_t i = 0; i < s.objects.size(); i++) roots += (i ? ", " : "") + std::to_string(i);
    std::string json = "{\"asset\": {\"version\": \"2.0\"}, \"scene\": 0, \"scenes\": [{\"nodes\": [" + roots +
                       "]}], \"nodes\": [" + nodes + "], \"meshes\": [" + meshes + "], \"materials\": [" + materials +
                       "], \"accessors\": [" + accessors + "], \"bufferViews\": [" + views +
                       "], \"buffers\": [{\"byteLength\": " + std::to_string(bin.size()) + "}]}";
    while (json.size() % 4) json += ' ';
    while (bin.size() % 4) bin += '\0';
    Out3ds o;  // little-endian words
    o.u32(0x46546C67);
    o.u32(2);
    o.u32(static_cast<uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
    o.u32(static_cast<uint32_t>(json.size()));
    o.u32(0x4E4F534A);
    o.b += json;
    o.u32(static_cast<uint32_t>(bin.size()));
    o.u32(0x004E4942);
    o.b += bin;
    return o.b;
}

// The same scene as OBJ text and its MTL library (written beside it).
std::string to_obj(const Scene& s, const std::string& mtl_name, std::string& mtl) {
    std::string text = "mtllib " + mtl_name + "\n";
    char line[128];
    for (const auto& m : s.materials) {
        std::snprintf(line, sizeof line, "newmtl %s\nKd %.9g %.9g %.9g\n", m->name.c_str(), m->diffuse[0], m->diffuse[1],
                      m->diffuse[2]);
        mtl += line;
    }
    size_t base = 1;
    for (const SceneObject& obj : s.objects) {
        text += "o " + obj.name + "\n";
        for (const Vertex& v : obj.vertices) {
            std::snprintf(line, sizeof line, "v %.9g %.9g %.9g\n", v.pos[0], v.pos[1], v.pos[2]);
            text += line;
        }
        const std::vector<float> uv = vertex_uvs(obj);
        for (size_t k = 0; k < uv.size(); k += 2) {
            std::snprintf(line, sizeof line, "vt %.9g %.9g\n", uv[k], uv[k + 1]);
            text += line;
        }
        for (const auto& [m, corners] : corners_by_material(s, obj)) {
            text += "usemtl " + (m ? m->name : std::string("none")) + "\n";
            for (size_t c = 0; c < corners.size(); c += 3) {
                std::snprintf(line, sizeof line, "f %zu/%zu %zu/%zu %zu/%zu\n", base + corners[c], base + corners[c],
                              base + corners[c + 1], base + corners[c + 1], base + corners[c + 2], base + corners[c + 2]);
                text += line;
            }
        }
        base += obj.vertices.size();
    }
    return text;
}

bool read_plain(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Makes the 3DS twin of an LWO2 workload file once.
bool ensure_3ds(int faces) {
    if (std::ifstream(tds_path(faces))) return true;
    std::string bytes;
    if (!read_plain(lwo_path(faces), bytes)) return false;
    auto scene = scene_read_lwo(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (!scene) return false;
    std::ofstream(tds_path(faces), std::ios::binary) << to_3ds(*scene);
    return true;
}

// Makes the .glb and OBJ twins of an LWO2 workload file once.
bool ensure_other(int faces) {
    if (std::ifstream(glb_path(faces)) && std::ifstream(obj_path(faces))) return true;
    std::string bytes;
    if (!read_plain(lwo_path(faces), bytes)) return false;
    auto scene = scene_read_lwo(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (!scene) return false;
    std::ofstream(glb_path(faces), std::ios::binary) << to_glb(*scene);
    std::string mtl;
    const std::string mtl_name = "sheets_" + std::to_string(faces) + ".mtl";
    std::ofstream(obj_path(faces), std::ios::binary) << to_obj(*scene, mtl_name, mtl);
    std::ofstream(workload_dir() + "/" + mtl_name, std::ios::binary) << mtl;
    return true;
}

size_t record_bytes(const Scene& s) {
    size_t n = sizeof(Scene) + s.materials.size() * sizeof(Material);
    for (const SceneObject& o : s.objects) {
        n += sizeof(SceneObject) + o.vertices.size() * sizeof(Vertex) +
             (o.faces.size() + o.transparent_faces.size()) * sizeof(Face) + o.corner_store.size() * sizeof(FaceCorner);
        for (const TexCoordSet& set : o.texcoord_sets) n += sizeof(TexCoordSet) + set.entries.size() * sizeof(TexCoord);
    }
    return n;
}

long resident_bytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// As scene_load reads: the file and the files it names through the data layer.
std::unique_ptr<Scene> load_bytes(const std::string& path, const uint8_t* data, size_t size) {
    SceneSource source{path, [](const std::string& name, std::string& out) { return data_file_read(name.c_str(), out); }};
    std::string error;
    return scene_from_file(data, size, source, error);
}

std::unique_ptr<Scene> load(const std::string& path) {
    DataFileBytes bytes;
    if (data_file_load(path.c_str(), bytes, SCENE_FILE_MAX) != DATA_FILE_OK) return nullptr;
    return load_bytes(path, bytes.data(), bytes.size());
}

enum Format { FORMAT_3DS, FORMAT_LWO, FORMAT_GLB, FORMAT_OBJ };

void scene_load_bench(benchmark::State& state, Format format) {
    const int faces = static_cast<int>(state.range(0));
    if ((format == FORMAT_3DS && !ensure_3ds(faces)) || ((format == FORMAT_GLB || format == FORMAT_OBJ) && !ensure_other(faces))) {
        state.SkipWithError("workload missing: run bench/make_scene_workload.sh");
        return;
    }
    const std::string path = format == FORMAT_LWO   ? lwo_path(faces)
                             : format == FORMAT_3DS ? tds_path(faces)
                             : format == FORMAT_GLB ? glb_path(faces)
                                                    : obj_path(faces);
    {
        // Memory of one loaded scene, measured outside the timed loop.
        std::string bytes;
        if (!data_file_read(path.c_str(), bytes)) {
            state.SkipWithError("workload missing: run bench/make_scene_workload.sh");
            return;
        }
        long before = resident_bytes();
        auto scene = load_bytes(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        long after = resident_bytes();
        if (!scene) {
            state.SkipWithError("not a scene: run bench/make_scene_workload.sh");
            return;
        }
        state.counters["records_MB"] = record_bytes(*scene) / 1e6;
        state.counters["held_MB"] = scene->memory->held_bytes() / 1e6;
        state.counters["rss_MB"] = (after - before) / 1e6;
        int n = 0;
        for (const SceneObject& o : scene->objects) n += o.face_count() + o.transparent_face_count();
        state.counters["triangles"] = n;
    }
    for (auto _ : state) {
        auto scene = load(path);
        benchmark::DoNotOptimize(scene.get());
    }
}

void BM_scene_load_3ds(benchmark::State& state) { scene_load_bench(state, FORMAT_3DS); }
void BM_scene_load_lwo(benchmark::State& state) { scene_load_bench(state, FORMAT_LWO); }
void BM_scene_load_glb(benchmark::State& state) { scene_load_bench(state, FORMAT_GLB); }
void BM_scene_load_obj(benchmark::State& state) { scene_load_bench(state, FORMAT_OBJ); }

// The floor: the file's bytes through the data-file layer and nothing else.
void BM_scene_file_bytes_3ds(benchmark::State& state) {
    const int faces = static_cast<int>(state.range(0));
    if (!ensure_3ds(faces)) {
        state.SkipWithError("workload missing: run bench/make_scene_workload.sh");
        return;
    }
    std::string bytes;
    for (auto _ : state) {
        data_file_read(tds_path(faces).c_str(), bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
}

#ifdef VANTOR_BENCH_ASSIMP
// The anchor: assimp reading the same .glb (or OBJ) with what the engine's
// preparation gives, triangles with smooth normals and tangents. A fresh
// importer each time, as a loader would use; the scene goes with it.
void assimp_bench(benchmark::State& state, Format format) {
    const int faces = static_cast<int>(state.range(0));
    if (!ensure_other(faces)) {
        state.SkipWithError("workload missing: run bench/make_scene_workload.sh");
        return;
    }
    const std::string path = format == FORMAT_GLB ? glb_path(faces) : obj_path(faces);
    const unsigned steps = aiProcess_Triangulate | aiProcess_GenSmoothNormals | aiProcess_CalcTangentSpace;
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, steps);
        if (!scene) {
            state.SkipWithError(importer.GetErrorString());
            return;
        }
        benchmark::DoNotOptimize(scene);
    }
}

void BM_scene_load_glb_assimp(benchmark::State& state) { assimp_bench(state, FORMAT_GLB); }
void BM_scene_load_obj_assimp(benchmark::State& state) { assimp_bench(state, FORMAT_OBJ); }
BENCHMARK(BM_scene_load_glb_assimp)->Arg(10000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_scene_load_obj_assimp)->Arg(10000)->Arg(500000)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_scene_load_3ds)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_scene_load_lwo)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_scene_load_glb)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_scene_load_obj)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_scene_file_bytes_3ds)->Arg(500000)->Unit(benchmark::kMillisecond);

}  // namespace
