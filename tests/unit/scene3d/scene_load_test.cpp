// scene_load: the shared cache while the demo loads (case rule, the 65th
// entry), private and later loads read anew, files that are not scenes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/capture.h"
#include "scene_bytes.h"

namespace fs = std::filesystem;

namespace {

struct SceneFolder {
    fs::path root = fs::temp_directory_path() / ("vantor_scenes_" + std::to_string(::getpid()));
    SceneFolder() {
        fs::remove_all(root);
        fs::create_directories(root);
    }
    ~SceneFolder() { fs::remove_all(root); }
    std::string add(const std::string& name, const Bytes& bytes) {
        std::ofstream(root / name, std::ios::binary) << bytes;
        return (root / name).string();
    }
};

Bytes tiny_scene(int i) {
    return main3ds(chunk(0x4000, cstr("o" + std::to_string(i)) + vertices3ds({float(i), 0, 0})));
}

TEST(SceneLoad, SharedScenesWhileLoadingIgnoreCase) {
    SceneFolder dir;
    std::string path = dir.add("ship.3ds", tiny_scene(1));
    std::string upper = (dir.root / "SHIP.3DS").string();
    play_state = 0;
    Scene* a = scene_load(path.c_str(), 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->objects[0].name, "o1");
    EXPECT_EQ(scene_load(upper.c_str(), 1), a);  // the cache ignores case
    Scene* p = scene_load(path.c_str(), 0);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p, a);
    EXPECT_NE(scene_load(upper.c_str(), 0), p);  // private loads read the file anew
    play_state = 2;
    Scene* later = scene_load(path.c_str(), 1);
    EXPECT_NE(later, a);  // after loading nothing comes from or goes to the cache
    EXPECT_NE(later, nullptr);
    play_state = 0;
    EXPECT_EQ(scene_load((dir.root / "missing.3ds").c_str(), 1), nullptr);
    EXPECT_EQ(scene_load(dir.add("text.3ds", "not a scene").c_str(), 1), nullptr);
}

TEST(SceneLoad, SixtyFifthSharedSceneRaisesTheCacheError) {
    SceneFolder dir;
    LogCapture log;
    play_state = 0;
    for (int i = scene_cache().count(); i < SCENE_CACHE_SIZE; i++) {
        std::string path = dir.add("s" + std::to_string(i) + ".3ds", tiny_scene(i));
        ASSERT_NE(scene_load(path.c_str(), 1), nullptr);
    }
    EXPECT_EQ(LogCapture::fatal_count, 0);
    std::string extra = dir.add("extra.3ds", tiny_scene(99));
    Scene* s = scene_load(extra.c_str(), 1);
    ASSERT_NE(s, nullptr);  // returned, not entered
    EXPECT_EQ(scene_cache().count(), SCENE_CACHE_SIZE);
    EXPECT_EQ(LogCapture::fatal_count, 1);
    EXPECT_NE(LogCapture::err.find("Too many 3ds scenes. Only 64 simultaneous scenes are supported."),
              std::string::npos);
}

}  // namespace
