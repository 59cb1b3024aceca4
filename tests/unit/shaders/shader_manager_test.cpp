// The shader manager's loading side, which needs no GL context: reading the
// pair through the data folder, sharing while loading, the slot limit and the
// messages for files that cannot be used. Errors are captured in debug mode.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "core/capture.h"
#include "shaders/shaders.h"

namespace {

// Each test runs in a new temporary folder as the working directory, holding v.vert and f.frag.
// Debug mode is on so errors are captured. cfg.debug, play_state and the directory are shared
// globals, so they are restored afterwards.
class ShaderManager : public testing::Test {
protected:
    void SetUp() override {
        saved_debug_ = cfg.debug;
        saved_play_state_ = play_state;
        cfg.debug = 1;
        char tmpl[] = "/tmp/vantor-shaders-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // The old directory is saved before chdir so TearDown can return to it.
        ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        write("v.vert", "void main() { gl_Position = ftransform(); }\n");
        write("f.frag", "void main() { gl_FragColor = vec4(1.0); }\n");
    }
    void TearDown() override {
        ASSERT_EQ(chdir(old_cwd_), 0);
        // The mkdtemp path contains no quote, so single quotes are enough to pass it to rm -rf.
        std::system(("rm -rf '" + dir_ + "'").c_str());
        cfg.debug = saved_debug_;
        play_state = saved_play_state_;
    }
    static void write(const std::string& name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }

    std::string dir_;
    char old_cwd_[4096] = {};
    int saved_debug_ = 0, saved_play_state_ = 0;
};

TEST_F(ShaderManager, PairsShareOneSlotWhileLoadingOnly) {
    LogCapture log;
    play_state = PLAY_LOADING;
    const int first = glslshad_load("v.vert", "f.frag");
    ASSERT_GE(first, 0);
    const ShaderSlot* s = shader_slot_get(shader_slots, first);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->vertex_file, "v.vert");
    EXPECT_EQ(s->fragment_source, "void main() { gl_FragColor = vec4(1.0); }\n");
    // 44 is the byte count of the vertex text written in SetUp, newline included.
    EXPECT_EQ(s->vertex_length, 44);
    // -1 means nothing has been compiled, which is why these tests need no GL context.
    EXPECT_EQ(s->program, -1);
    // Names are compared without regard to case, so while loading, a differently cased pair reuses
    // the same slot.
    EXPECT_EQ(glslshad_load("V.VERT", "F.frag"), first);
    const int count = shader_slots.count;
    // While playing (a remote edit), every load reads the files again.
    play_state = PLAY_PLAYING;
    // While playing, the same pair gets a new slot, and the count grows by exactly one.
    const int later = glslshad_load("v.vert", "f.frag");
    EXPECT_NE(later, first);
    EXPECT_EQ(shader_slots.count, count + 1);
    EXPECT_EQ(LogCapture::err, "");
}

TEST_F(ShaderManager, FilesThatCannotBeUsedGiveNoSlotAndAMessage) {
    write("empty.frag", "");
    // One byte over SHADER_SOURCE_MAX. The message states the limit itself, 1048576.
    write("huge.frag", std::string(static_cast<size_t>(SHADER_SOURCE_MAX) + 1, ' '));
    // Five bytes that include NULs. A fragment_length of 5 shows the length counts every byte, not
    // the length up to the first NUL.
    write("binary.frag", std::string("\0\x01\xff\xfe\0", 5));
    struct Case {
        const char* vertex;
        const char* fragment;
        bool loads;
        const char* message;
    };
    const Case cases[] = {
        {"v.vert", "missing.frag", false, "Error: glslshad_load: Cannot read shader file 'missing.frag'\n"},
        {"missing.vert", "f.frag", false, "Error: glslshad_load: Cannot read shader file 'missing.vert'\n"},
        {"v.vert", "huge.frag", false,
         "Error: glslshad_load: Shader file 'huge.frag' is too large (limited to 1048576 bytes)\n"},
        // Empty and binary files load; the compiler reports them.
        {"v.vert", "empty.frag", true, ""},
        {"v.vert", "binary.frag", true, ""},
    };
    play_state = PLAY_LOADING;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fragment);
        LogCapture log;
        const int count = shader_slots.count;
        const int slot = glslshad_load(c.vertex, c.fragment);
        EXPECT_EQ(slot >= 0, c.loads);
        EXPECT_EQ(shader_slots.count, count + (c.loads ? 1 : 0));
        EXPECT_EQ(LogCapture::err, c.message);
        if (c.loads) {
            EXPECT_EQ(shader_slot_get(shader_slots, slot)->fragment_length,
                      std::string(c.fragment) == "binary.frag" ? 5 : 0);
        }
        // Failed cases pass slot -1 here. A slot with no program gives -1 and leaves the captured
        // errors unchanged.
        EXPECT_EQ(glslshad_uniform(slot, "anything"), -1);  // no program, no message
        EXPECT_EQ(LogCapture::err, c.message);
    }
}

// A section re-created while playing gives its slot back when deleted; a
// pair shared with another section, or taken by the engine, stays.
TEST_F(ShaderManager, SlotsOfDeletedSectionsAreRecycledAndSharedOnesKept) {
    LogCapture log;
    int a_section = 0, b_section = 0;
    play_state = PLAY_LOADING;
    const int engine = glslshad_load("v.vert", "f.frag");  // no owner
    // owner_set returns the previous owner, which is none at first.
    EXPECT_EQ(glslshad_owner_set(&a_section), nullptr);
    write("g.frag", "void main() { gl_FragColor = vec4(0.5); }\n");
    const int shared = glslshad_load("v.vert", "g.frag");
    // The pair loaded before any owner was set returns its slot even while a_section is the owner.
    EXPECT_EQ(glslshad_load("v.vert", "f.frag"), engine);
    glslshad_owner_set(&b_section);
    EXPECT_EQ(glslshad_load("v.vert", "g.frag"), shared);
    glslshad_owner_set(nullptr);
    // release returns the number of slots freed. a_section frees 0 because b_section also took the
    // shared pair. b_section then frees it, but not the engine's slot.
    EXPECT_EQ(glslshad_release_owner(&a_section), 0);
    EXPECT_NE(shader_slot_get(shader_slots, shared), nullptr);
    EXPECT_EQ(glslshad_release_owner(&b_section), 1);
    EXPECT_EQ(shader_slot_get(shader_slots, shared), nullptr);
    EXPECT_NE(shader_slot_get(shader_slots, engine), nullptr);

    // 1,000 saves of a shader while playing never run out of slots.
    play_state = PLAY_PLAYING;
    // Each round frees exactly the slot it loaded, so the count never climbs toward the limit.
    for (int i = 0; i < 1000; i++) {
        glslshad_owner_set(&a_section);
        ASSERT_GE(glslshad_load("v.vert", "g.frag"), 0) << i;
        glslshad_owner_set(nullptr);
        ASSERT_EQ(glslshad_release_owner(&a_section), 1);
    }
    EXPECT_EQ(LogCapture::err, "");
}

TEST_F(ShaderManager, The257thPairIsRefused) {
    LogCapture log;
    play_state = PLAY_PLAYING;
    while (shader_slots.count < SHADER_SLOT_MAX) ASSERT_GE(glslshad_init(), 0);
    EXPECT_EQ(LogCapture::err, "");
    EXPECT_EQ(glslshad_load("v.vert", "f.frag"), -1);
    EXPECT_EQ(LogCapture::err, "Error: glslshad_init: Too many GLSL shaders (limited to 256)\n");
    EXPECT_EQ(shader_slots.count, SHADER_SLOT_MAX);
}

}  // namespace
