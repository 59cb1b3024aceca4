// Data files named in another letter case than on disk, in folders and archives.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core.h"

namespace fs = std::filesystem;

namespace {

struct TempData {
    fs::path root = fs::temp_directory_path() / ("vantor_case_" + std::to_string(::getpid()));
    TempData() {
        fs::remove_all(root);
        fs::create_directories(root / "Models" / "tex");
        write(root / "Models" / "tex" / "gl-14_c2.tga", "folder");
        fs::create_directories(root / "packsrc" / "Maps");
        write(root / "packsrc" / "Maps" / "roof.tga", "archived");
        std::string cmd = "cd '" + (root / "packsrc").string() + "' && zip -qr ../Pack.zip . && cd .. && rm -rf packsrc";
        ok = std::system(cmd.c_str()) == 0;
    }
    ~TempData() { fs::remove_all(root); }
    static void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    std::string at(const std::string& rel) const { return (root / rel).string(); }
    bool ok = false;
};

TEST(DataFileCase, FoldersAndArchivesIgnoreCaseWhenTheExactNameIsMissing) {
    TempData d;
    ASSERT_TRUE(d.ok);
    struct Case {
        const char* path;
        const char* text;  // null: not found
    } cases[] = {
        {"Models/tex/gl-14_c2.tga", "folder"},
        {"models/TEX/GL-14_C2.TGA", "folder"},
        {"Pack/Maps/roof.tga", "archived"},
        {"pack/maps/ROOF.TGA", "archived"},
        {"PACK/MAPS/Roof.Tga", "archived"},
        {"models/tex/GL-14_C3.TGA", nullptr},
        {"pack/maps/roof.tg", nullptr},
        {"nothing/ROOF.TGA", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string out;
        bool found = data_file_read(d.at(c.path).c_str(), out);
        EXPECT_EQ(found, c.text != nullptr);
        if (c.text) {
            EXPECT_EQ(out, c.text);
        }
    }
}

// A limit refuses a larger file, in a folder or an archive alike, and says so
// apart from a missing one; a file of exactly the limit is read.
TEST(DataFileCase, ReadRefusesFilesLargerThanTheLimit) {
    TempData d;
    ASSERT_TRUE(d.ok);
    struct Case {
        const char* path;
        size_t limit;
        bool read, too_large;
    } cases[] = {
        {"Models/tex/gl-14_c2.tga", 6, true, false},   // "folder": 6 bytes
        {"Models/tex/gl-14_c2.tga", 5, false, true},
        {"Pack/Maps/roof.tga", 8, true, false},        // "archived": 8 bytes
        {"Pack/Maps/roof.tga", 7, false, true},
        {"Models/tex/none.tga", 100, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " limit " + std::to_string(c.limit));
        std::string out = "stale";
        bool too_large = !c.too_large;
        EXPECT_EQ(data_file_read(d.at(c.path).c_str(), out, c.limit, &too_large), c.read);
        EXPECT_EQ(too_large, c.too_large);
        EXPECT_EQ(out.size(), c.read ? c.limit : 0u);
    }
}

// A scene's bytes: a small file in a string, a large one in memory of its
// own, the same bytes either way, from a folder or an archive, with the
// statuses of data_file_load.
TEST(DataFileCase, BytesForAReaderMatchTheFile) {
    TempData d;
    ASSERT_TRUE(d.ok);
    std::string large(3 << 20, '\0');
    for (size_t i = 0; i < large.size(); i++) large[i] = static_cast<char>('a' + i * 7 % 26);
    TempData::write(d.root / "Models" / "large.obj", large);
    ASSERT_EQ(std::system(("cd '" + d.root.string() + "/Models' && zip -q ../Big.zip large.obj").c_str()), 0);
    struct Case {
        std::string path;
        size_t limit;
        DataFileStatus status;
        std::string text;
    } cases[] = {
        {d.at("Models/tex/gl-14_c2.tga"), 100, DATA_FILE_OK, "folder"},
        {d.at("models/LARGE.OBJ"), SCENE_FILE_MAX, DATA_FILE_OK, large},
        {d.at("Big/large.obj"), SCENE_FILE_MAX, DATA_FILE_OK, large},
        {d.at("Models/large.obj"), large.size() - 1, DATA_FILE_TOO_LARGE, ""},
        {d.at("Models/none.obj"), 100, DATA_FILE_MISSING, ""},
        {"/dev/zero", 100, DATA_FILE_NOT_REGULAR, ""},
    };
    DataFileBytes bytes;  // used again: each load starts from empty
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(data_file_load(c.path.c_str(), bytes, c.limit), c.status);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), c.text);
    }
}

// What is no regular file is refused before it is opened, whatever its
// spelling: a device that never ends, a FIFO that would block the opening,
// a folder. Each with its reason.
TEST(DataFileCase, OnlyRegularFilesAreRead) {
    TempData d;
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(mkfifo(d.at("Models/pipe.tga").c_str(), 0600), 0);
    struct Case {
        std::string path;
        DataFileStatus status;
        const char* reason;
    } cases[] = {
        {"/dev/zero", DATA_FILE_NOT_REGULAR, "not a regular file"},
        {d.at("Models/pipe.tga"), DATA_FILE_NOT_REGULAR, "not a regular file"},
        {d.at("models/PIPE.TGA"), DATA_FILE_NOT_REGULAR, "not a regular file"},
        {d.at("Models/tex"), DATA_FILE_NOT_REGULAR, "not a regular file"},
        {d.at("Models/none.tga"), DATA_FILE_MISSING, "not found"},
        {d.at("Models/tex/gl-14_c2.tga"), DATA_FILE_TOO_LARGE, "larger than the 5 bytes allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string out = "stale";
        const DataFileStatus status = data_file_load(c.path.c_str(), out, 5);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(data_file_status_text(status, 5), c.reason);
        EXPECT_EQ(out, "");
        EXPECT_FALSE(data_file_exists(c.path.c_str()) && c.status == DATA_FILE_NOT_REGULAR);
    }
    EXPECT_EQ(data_file_status_text(DATA_FILE_TOO_LARGE, PICTURE_FILE_MAX), "larger than the 256 MiB allowed");
}

// The script walk sees every real folder once, whatever links point back up
// the tree, and never opens a FIFO named like a script or an archive.
TEST(DataFileCase, ScriptWalkVisitsEachFolderOnceAndSkipsFifos) {
    TempData d;
    ASSERT_TRUE(d.ok);
    const fs::path scripts = d.root / "scripts";
    fs::create_directories(scripts / "a" / "b");
    for (const char* rel : {"one.dsq", "two.dsq", "a/three.dsq", "a/four.dsq", "a/b/five.dsq"})
        TempData::write(scripts / rel, "; script\n");
    TempData::write(d.root / "main.dsq", "; script\n");
    fs::create_directory_symlink(".", scripts / "self");
    fs::create_directory_symlink("..", scripts / "up");
    fs::create_directory_symlink("../..", scripts / "a" / "b" / "top");
    ASSERT_EQ(mkfifo((scripts / "fifo.zip").c_str(), 0600), 0);
    std::vector<std::string> seen;
    const std::string cwd = fs::current_path().string();
    ASSERT_EQ(chdir(d.root.c_str()), 0);
    script_discover_each(
        ".", [](const char* path, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(path); },
        &seen);
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"./main.dsq", "./scripts/a/b/five.dsq", "./scripts/a/four.dsq",
                                              "./scripts/a/three.dsq", "./scripts/one.dsq", "./scripts/two.dsq"}));
}

}  // namespace
