// vantor-scene: reads a 3DS, LWO2, glTF or OBJ scene as the engine does
// (reader, then normals, tangents and the transparent split) and prints what
// it holds, as a readable summary or as one JSON object.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "files/files.h"
#include "scene3d/scene.h"
#include "vantor_version.h"

namespace {

const char* const USAGE =
    "usage: vantor-scene [--json] FILE\n"
    "       vantor-scene --help | --version\n"
    "\n"
    "Reads FILE as a 3DS scene, a LightWave LWO2 object, a glTF 2.0 scene (.glb or\n"
    ".gltf, with the buffers and pictures it names beside it) or a Wavefront OBJ\n"
    "object (with its .mtl libraries), chosen by content, prepares it as the\n"
    "engine does (normals, tangents, transparent faces split\n"
    "off) and prints a summary: objects with their vertex, face, transparent-face\n"
    "and texture-coordinate-set counts and bounding boxes, and materials (newest\n"
    "first) with their colours, shininess, transparency and texture map.\n"
    "  --json   one JSON object instead (see the README)\n"
    "Exit status 0, 1 when FILE is not a scene (\"cannot read scene 'FILE'\", or\n"
    "what is wrong with a damaged glTF or OBJ scene),\n"
    "2 for a wrong command line.\n"
    "  -h, --help   print this help and exit\n"
    "  --version    print the version and exit\n";

// A command-line mistake: one line, and where to read more.
int usage_error(const char* message, const char* arg) {
    // Returns 2, the wrong-command-line exit status given in USAGE.
    if (arg) {
        std::fprintf(stderr, "vantor-scene: %s '%s'; see vantor-scene --help\n", message, arg);
    } else {
        std::fprintf(stderr, "vantor-scene: %s; see vantor-scene --help\n", message);
    }
    return 2;
}

// These per-object totals are kept in double, so long sums of positions and normals lose less to
// rounding. The box stays at zeros for an object with no vertices, which callers check before
// printing it.
struct ObjectSums {
    double pos[3] = {0, 0, 0};
    double normal[3] = {0, 0, 0};
    float min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
};

// This is one pass over the vertices. The first vertex seeds min and max through the i == 0 test,
// so the box is not pulled toward the origin; a lone vertex at (1, 2, 3) gives min = max = (1, 2,
// 3).
ObjectSums sums(const SceneObject& o) {
    ObjectSums s;
    for (size_t i = 0; i < o.vertices.size(); i++) {
        const Vertex& v = o.vertices[i];
        for (int k = 0; k < 3; k++) {
            s.pos[k] += v.pos[k];
            s.normal[k] += v.normal[k];
            if (i == 0 || v.pos[k] < s.min[k]) s.min[k] = v.pos[k];
            if (i == 0 || v.pos[k] > s.max[k]) s.max[k] = v.pos[k];
        }
    }
    return s;
}

// JSON numbers: shortest text that reads back as the same value; null for
// values JSON cannot hold.
std::string num(double v, int digits) {
    // JSON has no NaN or infinity, so those become null.
    if (!std::isfinite(v)) return "null";
    char buf[40];
    // 9 significant digits are enough to read any float back exactly, and 17 any double. For
    // example, 0.1f prints as 0.100000001.
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    return buf;
}
std::string f32(float v) { return num(v, 9); }
std::string f64(double v) { return num(v, 17); }

// Names are bytes from the file: escaped so that the output stays valid JSON
// (bytes above 127 are taken as Latin-1).
std::string str(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Each triple is three numbers as a JSON array, at the precision of its own type.
std::string triple(const double* v) { return "[" + f64(v[0]) + ", " + f64(v[1]) + ", " + f64(v[2]) + "]"; }
std::string triple(const float* v) { return "[" + f32(v[0]) + ", " + f32(v[1]) + ", " + f32(v[2]) + "]"; }

// The object is written piece by piece with printf. Each object or material after the first is
// preceded by ", ", so no trailing comma appears, and an empty list prints as [].
void print_json(const Scene& scene) {
    std::printf("{\"kind\": \"%s\", \"objects\": [", scene_kind_name(scene.kind, true));
    for (size_t i = 0; i < scene.objects.size(); i++) {
        const SceneObject& o = scene.objects[i];
        ObjectSums s = sums(o);
        // Six numbers, min x y z then max x y z. It is null when the object has no vertices, since
        // sums then leaves zeros.
        std::string bbox = o.vertices.empty()
                               ? "null"
                               : "[" + f32(s.min[0]) + ", " + f32(s.min[1]) + ", " + f32(s.min[2]) + ", " +
                                     f32(s.max[0]) + ", " + f32(s.max[1]) + ", " + f32(s.max[2]) + "]";
        std::printf("%s{\"name\": %s, \"vertices\": %d, \"faces\": %d, \"transparent_faces\": %d, \"uv_sets\": %d, "
                    "\"position_sum\": %s, \"normal_sum\": %s, \"bbox\": %s}",
                    i ? ", " : "", str(o.name).c_str(), o.vertex_count(), o.face_count(), o.transparent_face_count(),
                    o.texcoord_set_count(), triple(s.pos).c_str(), triple(s.normal).c_str(), bbox.c_str());
    }
    std::printf("], \"materials\": [");
    for (size_t i = 0; i < scene.materials.size(); i++) {
        // materials holds pointers, dereferenced here. The JSON map is null when there is no
        // map_file.
        const Material& m = *scene.materials[i];
        std::printf("%s{\"name\": %s, \"ambient\": %s, \"diffuse\": %s, \"specular\": %s, \"shininess\": %s, "
                    "\"transparency\": %s, \"map\": %s}",
                    i ? ", " : "", str(m.name).c_str(), triple(m.ambient).c_str(), triple(m.diffuse).c_str(),
                    triple(m.specular).c_str(), f32(m.shininess).c_str(), f32(m.transparency).c_str(),
                    m.map_file ? str(*m.map_file).c_str() : "null");
    }
    std::printf("], \"transparent_objects\": %d}\n", scene.transparent_object_count);
}

// The header adds transparent faces to the face count, while each object line lists them apart. An
// object with 10 faces and 2 transparent shows in the header as "12 faces (2 transparent)". Names
// print as they are, without the escaping the JSON form applies.
void print_summary(const char* file, const Scene& scene) {
    int vertices = 0, faces = 0, transparent = 0;
    for (const SceneObject& o : scene.objects) {
        vertices += o.vertex_count();
        faces += o.face_count();
        transparent += o.transparent_face_count();
    }
    std::printf("%s: %s scene, %d objects, %d vertices, %d faces (%d transparent), %d materials\n", file,
                scene_kind_name(scene.kind, false), scene.object_count(), vertices, faces + transparent,
                transparent, scene.material_count());
    std::printf("\nobjects:\n");
    for (const SceneObject& o : scene.objects) {
        ObjectSums s = sums(o);
        std::printf("  '%s': %d vertices, %d faces, %d transparent, %d uv sets", o.name.c_str(), o.vertex_count(),
                    o.face_count(), o.transparent_face_count(), o.texcoord_set_count());
        // The box is left out for an object without vertices.
        if (!o.vertices.empty())
            std::printf(", box (%g %g %g) to (%g %g %g)", s.min[0], s.min[1], s.min[2], s.max[0], s.max[1], s.max[2]);
        if (o.unsupported_polygons) std::printf(", polygons of other types skipped");
        if (o.unsupported_map) std::printf(", maps other than 2D UV skipped");
        std::printf("\n");
    }
    std::printf("\nmaterials (newest first):\n");
    for (const auto& mp : scene.materials) {
        const Material& m = *mp;
        std::printf("  '%s': ambient %g %g %g, diffuse %g %g %g, specular %g %g %g, shininess %g, transparency %g",
                    m.name.c_str(), m.ambient[0], m.ambient[1], m.ambient[2], m.diffuse[0], m.diffuse[1],
                    m.diffuse[2], m.specular[0], m.specular[1], m.specular[2], m.shininess, m.transparency);
        if (m.map_file) std::printf(", map '%s'", m.map_file->c_str());
        std::printf("\n");
    }
    if (scene.transparent_object_count)
        std::printf("\n%d objects have transparent faces\n", scene.transparent_object_count);
}

// This serves both FILE and, through SceneSource, every file a glTF or OBJ scene names, so each
// one gets the same regular-file and SCENE_FILE_MAX refusals. It opens at the end to learn the
// size from tellg, seeks back and reads everything; a short read returns false.
bool read_file(const std::string& name, std::string& out) {
    struct stat st;
    if (stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > SCENE_FILE_MAX)
        return false;
    std::ifstream in(name, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size < 0) return false;
    out.resize(static_cast<size_t>(size));
    in.seekg(0);
    return static_cast<bool>(in.read(out.data(), size));
}

}  // namespace

int main(int argc, char** argv) {
    bool json = false;
    const char* file = nullptr;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--json") == 0) {
            json = true;
        } else if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (std::strcmp(argv[i], "--version") == 0) {
            vantor_version_print("vantor-scene");
            return 0;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return usage_error("unknown option", argv[i]);
        } else if (file) {
            return usage_error("more than one file:", argv[i]);
        } else {
            file = argv[i];
        }
    }
    if (!file) return usage_error("no scene file given", nullptr);
    // The engine's own refusals: what is no regular file (a FIFO, a device)
    // could block or never end, and a scene has a size ceiling.
    struct stat st;
    // When stat fails, as for a missing file, nothing is printed here. read_file then fails below,
    // and the generic message follows.
    if (stat(file, &st) == 0 && (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > SCENE_FILE_MAX)) {
        if (S_ISREG(st.st_mode)) {
            // SCENE_FILE_MAX >> 20 turns the byte limit into MiB.
            std::fprintf(stderr, "cannot read scene '%s': larger than the %zu MiB allowed\n", file, SCENE_FILE_MAX >> 20);
        } else {
            std::fprintf(stderr, "cannot read scene '%s': not a regular file\n", file);
        }
        return 1;
    }
    std::string bytes;
    // The files a glTF or OBJ scene names are read as plain files.
    SceneSource source{file, read_file};
    std::string error;
    // scene_from_file runs only when the bytes were read. Otherwise scene is null and error stays
    // empty.
    std::unique_ptr<Scene> scene =
        read_file(file, bytes)
            ? scene_from_file(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), source, error)
            : nullptr;
    if (!scene) {
        // An empty error means the reader gave no reason, so only the generic line is printed.
        if (error.empty()) std::fprintf(stderr, "cannot read scene '%s'\n", file);
        else std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Notes go to standard error before the output, so standard output holds only the summary or
    // the JSON object.
    for (const std::string& note : scene->notes) std::fprintf(stderr, "%s\n", note.c_str());
    if (json)
        print_json(*scene);
    else
        print_summary(file, *scene);
    return 0;
}
