// Data files named in another letter case than on disk, in folders and archives.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace
