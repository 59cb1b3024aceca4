// Wavefront OBJ reader: every corner index form (negative ones too),
// objects and groups, material libraries, polygons fanned, and the errors
// of damaged files.
#include <gtest/gtest.h>

#include "gltf_bytes.h"

namespace {

// Parses the text as if it were read from the given name; that name is the one in every error
// message, and relative mtllib paths are taken from its folder, so "none.mtl" is looked up as
// "models/none.mtl".
std::unique_ptr<Scene> read_obj(const std::string& text, const FileMap& files, std::string& error,
                                const std::string& name = "models/m.obj") {
    return read_scene(text, files.source(name), error);
}

// Each string is one corner as position then texture coordinate, "x y z u v", in face order.
std::vector<std::string> corners(const SceneObject& o) { return corner_texts(o, true); }

TEST(SceneObj, EveryIndexFormGivesTheSameTriangle) {
    const std::string head =
        "# a triangle\nv 0 0 0\nv 1 0 0 0.5 0.5 0.5\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvn 0 0 1\n";
    // Negative indices count back from what has been read so far: with three vertices, -3 is
    // vertex 1 and -1 is vertex 3. The last form mixes both kinds, even inside one corner.
    const char* faces[] = {"f 1/1 2/2 3/3", "f -3/-3 -2/-2 -1/-1", "f 1/1/1 2/2/1 3/3/1", "f -3/-3/-1 2/-2/1 -1/3/-1"};
    for (const char* f : faces) {
        std::string error;
        std::unique_ptr<Scene> s = read_obj(head + f + "\n", {}, error);
        ASSERT_TRUE(s) << error;
        EXPECT_EQ(s->kind, SCENE_OBJ);
        ASSERT_EQ(s->object_count(), 1);
        EXPECT_EQ(corners(s->objects[0]), (std::vector<std::string>{"0 0 0 0 0", "1 0 0 1 0", "0 1 0 0 1"})) << f;
        EXPECT_EQ(s->objects[0].texcoord_set_count(), 1);
        EXPECT_FLOAT_EQ(s->objects[0].vertices[0].normal[2], 1);
    }
    // Positions only, and normals without texture coordinates: no texture set.
    for (const char* f : {"f 1 2 3", "f 1//1 2//1 3//1"}) {
        // Corners without a texture index read u and v as 0, and no texture set is made.
        std::string error;
        std::unique_ptr<Scene> s = read_obj(head + f + "\n", {}, error);
        ASSERT_TRUE(s) << error;
        EXPECT_EQ(corners(s->objects[0]), (std::vector<std::string>{"0 0 0 0 0", "1 0 0 0 0", "0 1 0 0 0"})) << f;
        EXPECT_EQ(s->objects[0].texcoord_set_count(), 0);
    }
}

TEST(SceneObj, ObjectsGroupsMaterialsAndPolygons) {
    FileMap files;
    files.files["models/a.mtl"] =
        "newmtl red\nKd 1 0 0\nKa 0.1 0.1 0.1\nKs 0.5\nNs 40\nmap_Kd -s 1 1 1 red.png\n";
    files.files["lib/b.mtl"] = "# second library\nnewmtl glass\nKd 0 0 1\nd 0.25\nnewmtl smoke\nTr 0.5\n";
    const std::string text =
        "mtllib a.mtl ../lib/b.mtl\n"
        "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 1.5 0\n"
        "f 1 2 3\n"  // before any name: an object of its own
        "o quad\nusemtl red\nf 1 2 3 4\n"
        "g penta\nusemtl glass\nf 1 2 3 5 4\n"
        "usemtl smoke\nf 1 2 3\n"
        "g penta\nusemtl nothing-of-that-name\nf 1 3 4\n";
    std::string error;
    std::unique_ptr<Scene> s = read_obj(text, files, error);
    ASSERT_TRUE(s) << error;
    // Only three objects: the second "g penta" goes back to the existing penta rather than
    // starting a fourth.
    ASSERT_EQ(s->object_count(), 3);
    EXPECT_EQ(s->objects[0].name, "object 1");
    EXPECT_EQ(s->objects[1].name, "quad");
    EXPECT_EQ(s->objects[2].name, "penta");
    EXPECT_EQ(s->objects[1].face_count(), 2);  // a quad fans into two triangles
    EXPECT_EQ(corners(s->objects[1]), (std::vector<std::string>{"0 0 0 0 0", "1 0 0 0 0", "1 1 0 0 0", "0 0 0 0 0",
                                                               "1 1 0 0 0", "0 1 0 0 0"}));
    // The pentagon: three triangles of glass, one of smoke, one without material.
    const SceneObject& penta = s->objects[2];
    // The pentagon fans into three glass triangles and the smoke face adds one, giving four
    // transparent faces. The last "g penta" face names an unknown material, so it stays opaque
    // with no material.
    EXPECT_EQ(penta.transparent_face_count(), 4);
    EXPECT_EQ(penta.face_count(), 1);
    EXPECT_EQ(penta.faces[0].material, nullptr);
    ASSERT_EQ(s->material_count(), 3);
    const Material& red = *s->objects[1].faces[0].material;
    EXPECT_EQ(red.name, "red");
    EXPECT_FLOAT_EQ(red.diffuse[0], 1);
    EXPECT_FLOAT_EQ(red.ambient[2], 0.1f);
    EXPECT_FLOAT_EQ(red.specular[1], 0.5f);  // one number is a grey
    EXPECT_FLOAT_EQ(red.shininess, 40);
    EXPECT_EQ(red.map_file.value_or(""), "red.png");
    // The map_Kd options before the file name are skipped; the last word is the file name.
    EXPECT_EQ(red.texture, 1);
    // "d 0.25" is read as opacity, giving transparency 1 - 0.25 = 0.75, while "Tr 0.5" is taken as
    // given.
    EXPECT_FLOAT_EQ(penta.transparent_faces[0].material->transparency, 0.75f);
    EXPECT_EQ(penta.transparent_faces[0].material->name, "glass");
    EXPECT_FLOAT_EQ(penta.transparent_faces[3].material->transparency, 0.5f);
}

TEST(SceneObj, BadInputIsRefusedWithWhatIsWrong) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // Index 0 is never valid, and -4 reaches past the three vertices read. A texture or normal
    // index fails when none of that kind has been read.
    const Case cases[] = {
        {"v 0 0 0\nv 1 0 0\nf 1 2 3\n", "line 3: position index '3' is not one of the 2 vertices read so far"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 -4\n", "line 4: position index '-4' is not one of the 3 vertices read so far"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 0\n", "line 4: position index '0' is not one of the 3 vertices read so far"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1 2 3\n", "line 4: texture coordinate index '1' is not one of the 0 read so far"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1//2 2 3\n", "line 4: normal index '2' is not one of the 0 read so far"},
        {"v 0 0 0\nv 1 0 0\nf 1 2\n", "line 3: a face needs at least three corners"},
        {"v 0 zero 0\n", "line 1: a vertex needs three numbers"},
        {"mtllib none.mtl\n", "line 1: material library 'models/none.mtl' cannot be read"},
        {"mtllib ../../up.mtl\n", "line 1: material library '../../up.mtl' is outside the production folder"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(read_obj(c.text, {}, error));
        EXPECT_EQ(error, "OBJ scene 'models/m.obj', " + c.expected);
    }
    FileMap files;
    // An error inside a library puts the library's path and its own line number after the scene's
    // prefix.
    files.files["models/bad.mtl"] = "Kd 1 1 1\n";
    std::string error;
    EXPECT_FALSE(read_obj("mtllib bad.mtl\n", files, error));
    EXPECT_EQ(error, "OBJ scene 'models/m.obj', material library 'models/bad.mtl', line 1: Kd before any newmtl");
}

// Texts that are no OBJ are no scene (no error); the binary formats keep their place.
TEST(SceneObj, ChosenByContent) {
    for (const char* text : {"", "# only a comment\n", "hello world\nv 0 0 0\n", "{\"asset\": 1"}) {
        std::string error;
        std::unique_ptr<Scene> s = read_obj(text, {}, error);
        EXPECT_FALSE(s) << text;
        // Text that starts with '{' may be claimed by another reader that sets its own error, so
        // the empty error is checked only for the others.
        if (text[0] != '{') {
            EXPECT_EQ(error, "") << text;
        }
    }
    std::string error;
    // Blank lines, comments and an indented keyword still make it OBJ; vertices without faces
    // produce no object.
    std::unique_ptr<Scene> s = read_obj("\n\n# comment\n  o thing\nv 0 0 0\n", {}, error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->object_count(), 0);  // no faces, no object
}

}  // namespace
