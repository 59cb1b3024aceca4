// vantor-scene, run as a user would: JSON that parses and agrees with the
// library, the summary's first line, and the refusal of what is not a scene.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "gltf_bytes.h"
#include "scene_bytes.h"

namespace {

// The captured standard output of one shell command and its exit code. The code is -1 when the
// command could not be started or did not exit normally.
struct ToolRun {
    std::string out;
    int status;
};

// Runs the command through the shell. It reads standard output in 4096-byte chunks until fread
// returns 0, then pclose waits for the command to end. Standard error is captured only when the
// command itself adds 2>&1.
ToolRun run(const std::string& command) {
    ToolRun r{"", -1};
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int status = pclose(p);
    // A process ended by a signal gives -1, so a test that expects 0 or 1 cannot pass by accident.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The data folder path is joined without quoting, so callers wrap the result in single quotes for
// the shell.
std::string data(const char* name) { return std::string(VANTOR_SCENE_DATA) + "/" + name; }

// Checks the JSON with Python's parser and prints the requested fields, one per line.
ToolRun json_fields(const char* file, const char* expression) {
    // The shell reports the status of the last command in a pipeline, so the status here is
    // Python's: 0 only when the JSON parsed and every field existed. The expression goes inside
    // double quotes, so it uses single-quoted keys.
    return run(std::string(VANTOR_SCENE_TOOL) + " --json '" + data(file) +
               "' | python3 -c \"import json, sys; d = json.load(sys.stdin); print(" + expression + ")\"");
}

TEST(SceneTool, JsonAgreesWithTheLibrary) {
    // The same file is read with the library directly, so the expected values come from the
    // library rather than being written by hand.
    std::ifstream in(data("cubes_with_alpha.3DS"), std::ios::binary);
    Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto s = scene_from_bytes(reinterpret_cast<const uint8_t*>(b.data()), b.size());
    ASSERT_NE(s, nullptr);
    // Sums the x positions and y normals of object 2, to compare with position_sum[0] and
    // normal_sum[1]. Both sides are printed with %.6f, so they must agree to six decimals.
    double x = 0, ny = 0;
    for (const Vertex& v : s->objects[2].vertices) {
        x += v.pos[0];
        ny += v.normal[1];
    }
    // Python's print joins its values with single spaces and ends with one newline, which is the
    // shape of the expected string.
    ToolRun r = json_fields("cubes_with_alpha.3DS",
                            "d['kind'], len(d['objects']), sum(o['vertices'] for o in d['objects']), "
                            "d['transparent_objects'], [m['name'] for m in d['materials']].index('Transparent'), "
                            "'%.6f %.6f' % (d['objects'][2]['position_sum'][0], d['objects'][2]['normal_sum'][1])");
    char expect[200];
    // The lambda finds the material's index by name and gives -1 if it is absent. Python's
    // list.index raises instead, so a missing material fails the comparison.
    std::snprintf(expect, sizeof expect, "3ds 5 130 1 %d %.6f %.6f\n",
                  [&] {
                      for (int i = 0; i < s->material_count(); i++)
                          if (s->materials[i]->name == "Transparent") return i;
                      return -1;
                  }(),
                  x, ny);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expect);

    // These runs check only the printed output. Python prints a missing value as None and an empty
    // list as [].
    r = json_fields("rifle.lwo", "d['kind'], d['objects'][0]['faces'], d['objects'][0]['uv_sets'], d['materials'][0]['map']");
    EXPECT_EQ(r.out, "lwo2 572 2 ../../3DS/m_rifl.bmp\n");
    r = json_fields("CameraRollAnimWithChildObject.3ds", "d['objects'][1]['bbox'], d['materials']");
    EXPECT_EQ(r.out, "None []\n");  // the camera has no vertices
}

TEST(SceneTool, SummaryAndRefusal) {
    // Standard error is merged into the output, and only the first line is compared. If there is
    // no newline, find returns npos and substr keeps the whole output.
    ToolRun r = run(std::string(VANTOR_SCENE_TOOL) + " '" + data("cratejump.3ds") + "' 2>&1");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              data("cratejump.3ds") + ": 3DS scene, 1 objects, 174 vertices, 340 faces (16 transparent), 3 materials");
    r = run(std::string(VANTOR_SCENE_TOOL) + " --json '" + data("lwob_ConcavePolygon.lwo") + "' 2>&1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "cannot read scene '" + data("lwob_ConcavePolygon.lwo") + "'\n");
    r = run(std::string(VANTOR_SCENE_TOOL) + " /nonexistent/x.3ds 2>&1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "cannot read scene '/nonexistent/x.3ds'\n");
    // With no argument the tool exits with 2, a status kept apart from the 1 given for scenes it
    // cannot read.
    EXPECT_EQ(run(std::string(VANTOR_SCENE_TOOL) + " 2>/dev/null").status, 2);
}

// glTF and OBJ files show the same fields as the others, in both forms; the
// files they name are read beside them; a damaged one gives the reader's error.
TEST(SceneTool, GltfAndObjShowTheSameFields) {
    // mkdtemp overwrites the XXXXXX in place, so the array must be writable. It then holds the
    // path of the created folder.
    char folder[] = "/tmp/vantor-scene-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    // One triangle with a BLEND material whose alpha is 0.25. The expected transparency is 1 -
    // 0.25 = 0.75, and the expected diffuse is the first three factors.
    GltfBuilder g;
    const int pos = g.floats({0, 0, 0, 2, 0, 0, 0, 1, 0}, "VEC3");
    g.materials.push_back("{\"name\": \"glass\", \"alphaMode\": \"BLEND\", "
                          "\"pbrMetallicRoughness\": {\"baseColorFactor\": [1, 0.5, 0, 0.25]}}");
    g.mesh(pos, g.indices32({0, 1, 2}), ", \"material\": 0");
    g.nodes.push_back("{\"name\": \"pane\", \"mesh\": 0}");
    // Each temporary stream is flushed and closed at the end of its statement, so every file is
    // complete before the tool runs.
    std::ofstream(dir + "/pane.glb", std::ios::binary) << g.glb();
    // One four-corner face. The expected output shows 2 faces, so the quad is split into two
    // triangles. Its normal_sum [0, 0, 4] adds four +z vertex normals.
    std::ofstream(dir + "/quad.obj") << "mtllib quad.mtl\no quad\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                        "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl red\nf 1/1 2/2 3/3 4/4\n";
    std::ofstream(dir + "/quad.mtl") << "newmtl red\nKd 1 0 0\nmap_Kd red.tga\n";
    // The face names vertices 2 and 3, but only 1 vertex has been read. The error reports index
    // '2', the first bad one.
    std::ofstream(dir + "/bad.obj") << "v 0 0 0\nf 1 2 3\n";
    const std::string tool = std::string(VANTOR_SCENE_TOOL) + " ";
    const std::string fields =
        " | python3 -c \"import json, sys; d = json.load(sys.stdin); o = d['objects'][0]; m = d['materials'][0]; "
        "print(d['kind'], o['name'], o['vertices'], o['faces'], o['transparent_faces'], o['uv_sets'], o['bbox'], "
        "o['normal_sum'], m['name'], m['diffuse'], m['transparency'], m['map'], d['transparent_objects'])\"";
    ToolRun r = run(tool + "--json " + dir + "/pane.glb" + fields);
    EXPECT_EQ(r.status, 0);
    // The blend material puts the single triangle in the transparent list: 0 faces, 1 transparent
    // face, 1 transparent object. The normal_sum [0, 0, 3] adds three +z vertex normals.
    EXPECT_EQ(r.out, "gltf pane 3 0 1 0 [0, 0, 0, 2, 1, 0] [0, 0, 3] glass [1, 0.5, 0] 0.75 None 1\n");
    r = run(tool + "--json " + dir + "/quad.obj" + fields);
    EXPECT_EQ(r.out, "obj quad 4 2 0 1 [0, 0, 0, 1, 1, 0] [0, 0, 4] red [1, 0, 0] 0 red.tga 0\n");
    r = run(tool + dir + "/quad.obj");
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), dir + "/quad.obj: OBJ scene, 1 objects, 4 vertices, 2 faces (0 transparent), 1 materials");
    EXPECT_NE(r.out.find("  'quad': 4 vertices, 2 faces, 0 transparent, 1 uv sets, box (0 0 0) to (1 1 0)"), std::string::npos);
    r = run(tool + dir + "/pane.glb");
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), dir + "/pane.glb: glTF scene, 1 objects, 3 vertices, 1 faces (1 transparent), 1 materials");
    r = run(tool + "--json " + dir + "/bad.obj 2>&1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "OBJ scene '" + dir + "/bad.obj', line 2: position index '2' is not one of the 1 vertices read so far\n");
    for (const char* f : {"pane.glb", "quad.obj", "quad.mtl", "bad.obj"}) unlink((dir + "/" + f).c_str());
    rmdir(folder);
}

// A device that never ends and a FIFO nobody writes to are refused at once,
// never read or opened.
TEST(SceneTool, DevicesAndFifosAreRefused) {
    char folder[] = "/tmp/vantor-scene-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string fifo = std::string(folder) + "/pipe.3ds";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading blocks until a writer appears, and /dev/zero never ends. timeout
    // bounds the run, and a killed run would exit with 124, not 1, so status 1 and the message
    // show the tool refused by file type.
    for (const std::string& file : {std::string("/dev/zero"), fifo}) {
        const ToolRun r = run("timeout 20 " + std::string(VANTOR_SCENE_TOOL) + " '" + file + "' 2>&1");
        EXPECT_EQ(r.status, 1) << file;
        EXPECT_EQ(r.out, "cannot read scene '" + file + "': not a regular file\n");
    }
    unlink(fifo.c_str());
    rmdir(folder);
}

}  // namespace
