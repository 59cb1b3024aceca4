// Scene loading as scene_load does it (the file's bytes through the data-file
// layer, the reader, normals, tangents, transparent split) on the sheet
// workloads of 1k to 500k triangles, for LWO2 and for 3DS.
//
// The LWO2 files come from the workload generator (bench/make_scene_workload.sh
// writes them into $VANTOR_BENCH_SCENES, default build/bench/scenes); each is
// also written here as a 3DS file of the same objects, vertices, texture
// coordinates and face materials. Counters: records_MB is what the loaded
// scene's records take, rss_MB how much resident memory the scene added (its
// file's bytes, read before and released after, are not counted). Every
// iteration loads into fresh memory, as the engine does (scenes are kept until
// exit), so the kernel's clearing of new pages is part of the time; compare
// the CPU column, with repetitions, on a shared machine.
#include <benchmark/benchmark.h>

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

namespace {

std::string workload_dir() {
    const char* dir = std::getenv("VANTOR_BENCH_SCENES");
    return dir ? dir : VANTOR_BENCH_SCENES_DEFAULT;
}

std::string lwo_path(int faces) { return workload_dir() + "/sheets_" + std::to_string(faces) + ".lwo"; }
std::string tds_path(int faces) { return workload_dir() + "/sheets_" + std::to_string(faces) + ".3ds"; }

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

bool read_plain(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Makes the 3DS twin of an LWO2 workload file once.
bool ensure_3ds(int faces) {
    std::string bytes;
    if (read_plain(tds_path(faces), bytes)) return true;
    if (!read_plain(lwo_path(faces), bytes)) return false;
    auto scene = scene_read_lwo(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (!scene) return false;
    std::ofstream(tds_path(faces), std::ios::binary) << to_3ds(*scene);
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

std::unique_ptr<Scene> load(const std::string& path) {
    std::string bytes;
    if (!data_file_read(path.c_str(), bytes)) return nullptr;
    return scene_from_bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void scene_load_bench(benchmark::State& state, bool lwo) {
    const int faces = static_cast<int>(state.range(0));
    if (!lwo && !ensure_3ds(faces)) {
        state.SkipWithError("workload missing: run bench/make_scene_workload.sh");
        return;
    }
    const std::string path = lwo ? lwo_path(faces) : tds_path(faces);
    {
        // Memory of one loaded scene, measured outside the timed loop.
        std::string bytes;
        if (!data_file_read(path.c_str(), bytes)) {
            state.SkipWithError("workload missing: run bench/make_scene_workload.sh");
            return;
        }
        long before = resident_bytes();
        auto scene = scene_from_bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        long after = resident_bytes();
        if (!scene) {
            state.SkipWithError("not a scene: run bench/make_scene_workload.sh");
            return;
        }
        state.counters["records_MB"] = record_bytes(*scene) / 1e6;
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

void BM_scene_load_3ds(benchmark::State& state) { scene_load_bench(state, false); }
void BM_scene_load_lwo(benchmark::State& state) { scene_load_bench(state, true); }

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

BENCHMARK(BM_scene_load_3ds)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_scene_load_lwo)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_scene_file_bytes_3ds)->Arg(500000)->Unit(benchmark::kMillisecond);

}  // namespace
