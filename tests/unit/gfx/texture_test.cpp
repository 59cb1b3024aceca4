// The texture manager's records and picture loading, without a window: slots,
// flags, sharing, decoding through the data-file layer (folder and zip
// archive), formats, refusals with their messages, detail reduction.
#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "gfx/gfx.h"

namespace {

// Collects every log line written through capture_write, whatever the stream, because the stream
// argument is ignored. Tests clear it before the call they check.
std::string captured;
void capture_write(LogStream, const char* text) { captured += text; }

// VANTOR_UNIT_DIR is a macro holding an absolute folder, so the path does not depend on the
// working directory, which SetUp changes.
std::string source_data(const char* name) {
    // The folder's absolute path: __FILE__ is relative under ccache's base_dir.
    return std::string(VANTOR_UNIT_DIR) + "/data/" + name;
}

// Runs the command through the shell and returns std::system's value. Only the zip step checks it.
int sh(const std::string& cmd) { return std::system(cmd.c_str()); }

// A temporary data folder made current, with debug mode on so that errors
// return, and log lines captured.
class TextureLoad : public ::testing::Test {
protected:
    // The folder comes from mkdtemp and becomes the working directory, so the relative
    // "data/pics/..." paths the tests load resolve inside it.
    void SetUp() override {
        char tmpl[] = "/tmp/vantor_tex_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        sh("mkdir -p data/pics");
        for (const char* f : {"irrlichtlogo.BMP", "Particle.tga", "flare1.tga", "gravel1.tga", "terrain-texture.jpg"}) {
            // Single quotes keep the shell from splitting the source path.
            sh("cp '" + source_data(f) + "' data/pics/");
        }
        // The whole Config is saved, so TearDown restores every field a test changes, such as
        // texture_detail.
        saved_ = cfg;
        cfg.debug = 1;
        // Detail 5 is the 4096 entry of the detail table, so no copied picture (at most 1024 wide)
        // is reduced unless a test lowers it.
        cfg.texture_detail = 5;
        // Loading is the state in which loads by a name differing only in case share a slot, and
        // the sharing test switches away from it.
        play_state = PLAY_LOADING;
        captured.clear();
        LogSinks sinks;
        sinks.write = capture_write;
        log_set_sinks(sinks);
    }
    // The sink is detached first, so nothing logged later lands in captured. The test returns to
    // the old directory before deleting the temporary one it stood in.
    void TearDown() override {
        log_set_sinks(LogSinks{});
        cfg = saved_;
        play_state = PLAY_LOADING;
        ASSERT_EQ(chdir(old_cwd_), 0);
        sh("rm -rf '" + dir_ + "'");
    }
    std::string dir_;
    // getcwd fails with null for a longer path, and SetUp asserts on that.
    char old_cwd_[4096];
    Config saved_;
};

// TGA files keep their byte order (BGR or BGRA), while JPEG and PNG come out as RGB or RGBA. Each
// picture's component count follows from whether it has alpha.
TEST_F(TextureLoad, TgaBmpJpegAndPngFormats) {
    struct Case { const char* path; int w, h, comp; uint32_t format; };
    // PNG written here with SDL_image: bytes red, green, blue, alpha.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 5, 3, 32, SDL_PIXELFORMAT_ABGR8888);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(IMG_SavePNG(s, "data/pics/small.png"), 0);
    SDL_FreeSurface(s);
    const Case cases[] = {
        {"data/pics/Particle.tga", 64, 64, 3, GL_BGR_EXT},
        {"data/pics/flare1.tga", 128, 128, 4, GL_BGRA_EXT},
        {"data/pics/terrain-texture.jpg", 1024, 1024, 3, GL_RGB},
        {"data/pics/small.png", 5, 3, 4, GL_RGBA},
    };
    for (const Case& c : cases) {
        // A second argument of 0 requests no sharing, so every load here takes its own slot.
        const int slot = tex_load(c.path, 0);
        ASSERT_GE(slot, 0) << c.path << ": " << captured;
        const Texture* t = tex_get(slot);
        EXPECT_EQ(t->name, c.path);
        EXPECT_EQ(t->width, c.w) << c.path;
        EXPECT_EQ(t->height, c.h) << c.path;
        EXPECT_EQ(t->decoded_width, c.w) << c.path;
        EXPECT_EQ(t->components, c.comp) << c.path;
        EXPECT_EQ(t->format, c.format) << c.path;
        EXPECT_NE(t->pixels, nullptr);
        // gl_name is all ones because loading alone creates no GL texture.
        EXPECT_EQ(t->gl_name, 0xFFFFFFFFu);
    }
    // A successful load must log nothing at all.
    EXPECT_EQ(captured, "");
}

TEST_F(TextureLoad, PixelRowsAreUnpaddedAndTopFirst) {
    // 3 x 2 24-bit TGA, bottom-left origin: bottom row red red red, top row blue...
    const unsigned char tga[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0,
                                 0, 0, 255, 0, 0, 255, 0, 0, 255,   // bottom: red (B, G, R)
                                 255, 0, 0, 0, 255, 0, 0, 0, 1};   // top: blue, green, (1,0,0)
    FILE* f = std::fopen("data/pics/tiny.tga", "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(tga, 1, sizeof tga, f);
    std::fclose(f);
    const int slot = tex_load("data/pics/tiny.tga", 0);
    ASSERT_GE(slot, 0) << captured;
    const Texture* t = tex_get(slot);
    // The format is checked first because the expected bytes are in B, G, R order.
    ASSERT_EQ(t->format, static_cast<uint32_t>(GL_BGR_EXT));
    // First row is the top of the picture; 9 bytes a row, no padding.
    const unsigned char expected[] = {255, 0, 0, 0, 255, 0, 0, 0, 1, 0, 0, 255, 0, 0, 255, 0, 0, 255};
    // 18 bytes are 2 rows of 3 pixels at 3 bytes each. The stored rows are flipped from the file's
    // bottom-up order, with no row padding.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t->pixels), 18),
              std::string(reinterpret_cast<const char*>(expected), 18));
}

TEST_F(TextureLoad, SharingIgnoresCaseOnlyWhileLoading) {
    const int a = tex_load("data/pics/Particle.tga", 1);
    ASSERT_GE(a, 0);
    // A case-different name shares the slot while loading, when sharing is requested.
    EXPECT_EQ(tex_load("DATA/PICS/particle.TGA", 1), a);
    // The same exact name without sharing gets a new slot.
    EXPECT_NE(tex_load("data/pics/Particle.tga", 0), a);
    play_state = PLAY_PLAYING;
    // Once playing, even the exact name with sharing requested takes a fresh slot.
    const int fresh = tex_load("data/pics/Particle.tga", 1);
    EXPECT_GE(fresh, 0);
    EXPECT_NE(fresh, a);
}

// Sections deleted while the demo runs give their slots back: a slot is
// freed when the last section holding it goes, never while another holds it,
// never when the engine took it; freed numbers are handed out again.
TEST_F(TextureLoad, SlotsOfDeletedSectionsAreRecycledAndSharedOnesKept) {
    // Only the addresses of these ints matter, as owner keys for tex_owner_set and
    // tex_release_owner.
    int a_section = 0, b_section = 0;  // stand-ins for two sections
    sh("cp data/pics/Particle.tga data/pics/own.tga");
    // Loaded before any owner is set, so this slot belongs to no section.
    const int engine = tex_load("data/pics/Particle.tga", 1);  // no owner: the engine's
    ASSERT_GE(engine, 0);
    // tex_owner_set returns the owner it replaces, here none.
    EXPECT_EQ(tex_owner_set(&a_section), nullptr);
    const int shared = tex_load("data/pics/flare1.tga", 1);
    const int own_a = tex_load("data/pics/own.tga", 1);
    ASSERT_GE(own_a, 0) << captured;
    // A shared load of the engine's slot must not make section a its owner, as the release below
    // keeps it.
    const int again = tex_load("data/pics/Particle.tga", 1);  // shares the engine's
    tex_owner_set(&b_section);
    EXPECT_EQ(tex_load("DATA/PICS/FLARE1.TGA", 1), shared);
    EXPECT_EQ(tex_owner_set(nullptr), &b_section);
    EXPECT_EQ(again, engine);
    // A baseline, since slots taken by earlier tests in the same process are still counted.
    const int used = tex_slots_used();

    // Section a releases one slot, own.tga. Particle.tga is the engine's, and flare1 is still held
    // by b.
    EXPECT_EQ(tex_release_owner(&a_section), 1);  // only own.tga: flare1 is b's too
    EXPECT_EQ(tex_get(own_a), nullptr);
    ASSERT_NE(tex_get(shared), nullptr);
    EXPECT_NE(tex_get(engine), nullptr);
    EXPECT_EQ(tex_slots_used(), used - 1);
    EXPECT_EQ(tex_release_owner(&b_section), 1);
    EXPECT_EQ(tex_get(shared), nullptr);
    EXPECT_NE(tex_get(engine), nullptr) << "the engine's slots stay";
    // A second release of the same owner finds nothing to free.
    EXPECT_EQ(tex_release_owner(&a_section), 0);

    // The lowest free number comes back first.
    const int low = shared < own_a ? shared : own_a;
    // shared and own_a are both free now, and tex_new hands back the lower number.
    EXPECT_EQ(tex_new(), low);

    // A section re-created 1,000 times while playing never runs out of slots.
    play_state = PLAY_PLAYING;
    captured.clear();
    for (int i = 0; i < 1000; i++) {
        tex_owner_set(&a_section);
        ASSERT_GE(tex_load("data/pics/Particle.tga", 1), 0) << i << ": " << captured;
        tex_owner_set(nullptr);
        ASSERT_EQ(tex_release_owner(&a_section), 1);
    }
    EXPECT_EQ(captured, "");
    // The bound allows one slot beyond used, taken by tex_new above.
    EXPECT_LE(texture_slots.count, used + 1);
}

TEST_F(TextureLoad, DetailReduction) {
    // Detail 2 is 512 in the table: the 1024 x 1024 JPEG is stored at 512 x 512, while
    // decoded_width keeps the decoded 1024.
    cfg.texture_detail = 2;  // 512
    const int big = tex_load("data/pics/terrain-texture.jpg", 0);
    ASSERT_GE(big, 0) << captured;
    EXPECT_EQ(tex_get(big)->width, 512);
    EXPECT_EQ(tex_get(big)->height, 512);
    EXPECT_EQ(tex_get(big)->decoded_width, 1024);
    // At detail 0 (128) the 300 x 100 picture becomes 128 x 100, because each edge is limited
    // separately.
    cfg.texture_detail = 0;  // 128: only the edge that exceeds it shrinks
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 300, 100, 24, SDL_PIXELFORMAT_RGB24);
    ASSERT_EQ(IMG_SavePNG(s, "data/pics/wide.png"), 0);
    SDL_FreeSurface(s);
    const int wide = tex_load("data/pics/wide.png", 0);
    ASSERT_GE(wide, 0) << captured;
    EXPECT_EQ(tex_get(wide)->width, 128);
    EXPECT_EQ(tex_get(wide)->height, 100);
}

TEST_F(TextureLoad, RefusalsCarryTheirMessages) {
    struct Case { const char* path; const char* message; };
    FILE* f = std::fopen("data/pics/noise.dat", "wb");
    std::fputs("this is not a picture at all", f);
    std::fclose(f);
    f = std::fopen("data/pics/broken.jpg", "wb");
    // 11 bytes that begin a JPEG but end inside its first segment.
    std::fwrite("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 1, 11, f);  // a JPEG that stops in its header
    std::fclose(f);
    // The missing and broken messages stop after ": ", since SDL's text after it is not fixed.
    // rfind(message, 0) == 0 checks only the prefix.
    const Case cases[] = {
        {"data/pics/irrlichtlogo.BMP", "Error: Unsupported paletted texture 'data/pics/irrlichtlogo.BMP'\n"},
        {"data/pics/missing.tga", "Error: Error loading 'data/pics/missing.tga': "},
        {"data/pics/noise.dat", "Error: Error loading 'data/pics/noise.dat': Unsupported image format\n"},
        {"data/pics/broken.jpg", "Error: Error loading 'data/pics/broken.jpg': "},
    };
    for (const Case& c : cases) {
        captured.clear();
        // The count is taken before the load, so a refused load must leave the table as it was.
        const int before = texture_slots.count;
        EXPECT_EQ(tex_load(c.path, 0), -1) << c.path;
        EXPECT_EQ(captured.rfind(c.message, 0), 0u) << captured;
        EXPECT_EQ(texture_slots.count, before) << "a refused picture takes no slot";
    }
    // An 8-bit grey TGA is either paletted or of an unsupported depth; never a slot.
    captured.clear();
    EXPECT_EQ(tex_load("data/pics/gravel1.tga", 0), -1);
    // Only the file name is checked, because the text depends on which refusal applies.
    EXPECT_NE(captured.find("gravel1.tga"), std::string::npos) << captured;
}

TEST_F(TextureLoad, PicturesComeFromAZipArchiveStandingInForAFolder) {
    // The data folder is zipped into data.zip and deleted, so the same relative paths can only
    // load from the archive. The zip tool must exist, and its result is asserted.
    ASSERT_EQ(sh("cd data && zip -qr ../data.zip . && cd .. && rm -rf data"), 0);
    const int slot = tex_load("data/pics/Particle.tga", 0);
    ASSERT_GE(slot, 0) << captured;
    EXPECT_EQ(tex_get(slot)->width, 64);
    const int jpg = tex_load("data/pics/terrain-texture.jpg", 0);
    ASSERT_GE(jpg, 0) << captured;
    EXPECT_EQ(tex_get(jpg)->format, static_cast<uint32_t>(GL_RGB));
}

// No fixture here: the test runs in whatever directory is current, and slots from earlier tests
// are still taken.
TEST(TextureSlots, FlagsBuffersAndTheSlotLimit) {
    struct Case { uint32_t flags; int target; uint32_t filter, wrap, env; };
    // TEX_CLAMP wins over TEX_CLAMP_TO_EDGE when both are set. With no flags the filter is
    // mipmapped, the wrap repeats and the environment replaces.
    const Case cases[] = {
        {0, GL_TEXTURE_2D, GL_LINEAR_MIPMAP_NEAREST, GL_REPEAT, GL_REPLACE},
        {TEX_LINEAR, GL_TEXTURE_2D, GL_LINEAR, GL_REPEAT, GL_REPLACE},
        {TEX_CLAMP_TO_EDGE, GL_TEXTURE_2D, GL_LINEAR_MIPMAP_NEAREST, GL_CLAMP_TO_EDGE, GL_REPLACE},
        {TEX_CLAMP | TEX_CLAMP_TO_EDGE, GL_TEXTURE_2D, GL_LINEAR_MIPMAP_NEAREST, GL_CLAMP, GL_REPLACE},
        {13, GL_TEXTURE_2D, GL_LINEAR, GL_CLAMP, GL_MODULATE},
        {TEX_1D | TEX_LINEAR, GL_TEXTURE_1D, GL_LINEAR, GL_REPEAT, GL_REPLACE},
    };
    const int slot = tex_new();
    ASSERT_GE(slot, 0);
    EXPECT_EQ(tex_get(slot)->gl_name, 0xFFFFFFFFu);
    EXPECT_EQ(tex_get(slot)->flags, 0u);
    for (const Case& c : cases) {
        // The flags are replaced, not added to: the TEX_1D row expects GL_REPEAT right after a row
        // that clamped.
        tex_set_flags(slot, c.flags);
        const Texture* t = tex_get(slot);
        EXPECT_EQ(t->flags, c.flags);
        EXPECT_EQ(t->target, c.target) << c.flags;
        EXPECT_EQ(t->min_filter, c.filter) << c.flags;
        EXPECT_EQ(t->wrap, c.wrap) << c.flags;
        EXPECT_EQ(t->env_mode, c.env) << c.flags;
    }
    tex_keep_pixels(slot, true);
    EXPECT_EQ(tex_get(slot)->keep_pixels, 1u);

    // A buffer slot gets its size and pixel storage without decoding anything, so decoded_width
    // stays 0.
    const int buf = tex_new_buffer(16, 8, GL_RGB, 3);
    ASSERT_GE(buf, 0);
    const Texture* b = tex_get(buf);
    EXPECT_EQ(b->is_buffer, 1u);
    EXPECT_EQ(b->width, 16);
    EXPECT_EQ(b->height, 8);
    EXPECT_EQ(b->decoded_width, 0);
    EXPECT_EQ(b->format, static_cast<uint32_t>(GL_RGB));
    EXPECT_NE(b->pixels, nullptr);

    // Memory sums the slots' estimates.
    const int before = tex_memory();
    // tex_memory adds up the slots' memory fields, so writing 1000 into one slot raises the total
    // by exactly 1000.
    tex_get(buf)->memory = 1000;
    EXPECT_EQ(tex_memory(), before + 1000);

    // Fill the table; the 257th request is refused with the message.
    const Config saved = cfg;
    // Without the fixture, this test turns debug on and captures the log itself, then restores
    // both at the end.
    cfg.debug = 1;
    captured.clear();
    LogSinks sinks;
    sinks.write = capture_write;
    log_set_sinks(sinks);
    while (texture_slots.count < TEX_SLOT_MAX) ASSERT_GE(tex_new(), 0);
    EXPECT_EQ(captured, "");
    EXPECT_EQ(tex_new(), -1);
    EXPECT_EQ(captured, "Error: Too many textures (limited to 256)\n");
    EXPECT_EQ(texture_slots.count, TEX_SLOT_MAX);
    // Only the first refusal's message is checked; the buffer and load requests after it must just
    // return -1.
    captured.clear();
    EXPECT_EQ(tex_new_buffer(4, 4, GL_RGB, 3), -1);
    EXPECT_EQ(tex_load("anything.tga", 0), -1);
    EXPECT_EQ(tex_get(TEX_SLOT_MAX), nullptr);
    EXPECT_EQ(tex_get(-1), nullptr);
    // Out-of-range slots given to the setters must be ignored without effect.
    tex_set_flags(-1, 1);  // invalid slots are ignored
    tex_keep_pixels(999, true);
    log_set_sinks(LogSinks{});
    cfg = saved;
}

}  // namespace

namespace {

std::string read_file(const std::string& path) {
    std::string s;
    FILE* f = std::fopen(path.c_str(), "rb");
    // Returns an empty string when the file cannot be opened, which the damaged-picture test
    // asserts against.
    if (!f) return s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

// Writes the bytes as they are, in binary mode, replacing any file already at path.
void write_file(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Damaged pictures: cut short, with flipped bytes, or with absurd sizes in the
// header. Each load either fails with a message or yields a consistent slot.
TEST_F(TextureLoad, DamagedPicturesNeverCrash) {
    struct Source { const char* name; const char* ext; };
    // Each source keeps its extension, so every damaged copy goes to the loader under the same
    // format name.
    const Source sources[] = {{"Particle.tga", "tga"}, {"flare1.tga", "tga"},
                              {"terrain-texture.jpg", "jpg"}, {"irrlichtlogo.BMP", "bmp"}};
    uint32_t seed = 12345;
    // A fixed seed and a linear congruential step produce the same damaged bytes on every run.
    auto next = [&seed]() { return seed = seed * 1664525u + 1013904223u; };
    int loads = 0;
    for (const Source& src : sources) {
        const std::string good = read_file(source_data(src.name));
        ASSERT_FALSE(good.empty());
        std::vector<std::string> variants;
        // The cuts give an empty file, a few bytes, exactly the 18-byte TGA header, 60 bytes, half
        // the file and one byte short.
        for (size_t cut : {size_t(0), size_t(5), size_t(18), size_t(60), good.size() / 2, good.size() - 1}) {
            variants.push_back(good.substr(0, cut));
        }
        for (int i = 0; i < 12; ++i) {
            std::string bad = good;
            // Eight bytes are overwritten at random within the first 64, or fewer for a shorter
            // file. This reaches the 18-byte TGA and 54-byte BMP headers.
            for (int k = 0; k < 8; ++k) bad[next() % std::min<size_t>(bad.size(), 64)] = static_cast<char>(next());
            variants.push_back(bad);
        }
        if (std::string(src.ext) == "tga") {
            // 65535 x 65535: refused before the decoder allocates 12 GB.
            std::string huge = good;
            // Bytes 12 to 15 are the TGA width and height, set to 65535 each, as in the
            // picture_test table.
            huge[12] = huge[13] = huge[14] = huge[15] = static_cast<char>(0xFF);
            variants.push_back(huge);
        }
        for (size_t v = 0; v < variants.size(); ++v) {
            // The running count gives every variant its own file name.
            const std::string path = "data/pics/bad" + std::to_string(loads++) + "." + src.ext;
            write_file(path, variants[v]);
            captured.clear();
            const int slot = tex_load(path.c_str(), 0);
            if (slot < 0) {
                EXPECT_EQ(captured.rfind("Error: ", 0), 0u) << path;
                // A variant of full length with 0xFF at offsets 12 and 15 is treated as the
                // oversized one and must carry the size refusal.
                if (variants[v].size() == good.size() && variants[v][12] == char(0xFF) && variants[v][15] == char(0xFF)) {
                    EXPECT_NE(captured.find("Picture too large (65535 x 65535)"), std::string::npos) << captured;
                }
                continue;
            }
            const Texture* t = tex_get(slot);
            ASSERT_NE(t, nullptr);
            EXPECT_GT(t->width, 0);
            // Detail 5 caps each edge at 4096, so any accepted slot stays within it.
            EXPECT_LE(t->width, 4096);
            EXPECT_LE(t->height, 4096);
            EXPECT_TRUE(t->components == 3 || t->components == 4);
            EXPECT_NE(t->pixels, nullptr);
        }
    }
}

// Headers that announce more than their file can hold are refused by name,
// before any decoding, whatever the extension says.
TEST_F(TextureLoad, PicturesLargerThanTheirFileAreRefusedByName) {
    // The explicit length 30 keeps the embedded zero bytes, where the const char* constructor
    // would stop at the first one; the zero padding then brings the buffer to 54 bytes.
    std::string bmp("\x42\x4d\x36\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x0c\x00\x00\x01\x00\x30"
                    "\x00\x00\x60\xea\x00\x00\x01\x00\x18\x00", 30);
    bmp.resize(54, '\0');
    const std::string tga("\x00\x00\x0a\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x40\x00\x20\x20\x00", 18);
    std::string tga_raw = tga;
    tga_raw[2] = 2;
    std::string bmp_low = bmp;
    // Bytes 22 and 23 set the height to 2000, within the limits but more than 54 bytes can hold.
    bmp_low[22] = '\xd0';
    bmp_low[23] = '\x07';
    // The rows hold references to the local strings, which outlive the loop.
    const struct { const char* path; const std::string& bytes; const char* message; } cases[] = {
        {"data/pics/huge.bmp", bmp, "Picture too large (12288 x 60000)"},
        {"data/pics/huge.jpg", bmp, "Picture too large (12288 x 60000)"},
        {"data/pics/wide.bmp", bmp_low, "Picture too large for its file (12288 x 2000 in 54 bytes)"},
        {"data/pics/empty.tga", tga, "Picture too large for its file (16384 x 8192 in 18 bytes)"},
        {"data/pics/empty_raw.TGA", tga_raw, "Picture too large for its file (16384 x 8192 in 18 bytes)"},
    };
    for (const auto& c : cases) {
        write_file(c.path, c.bytes);
        captured.clear();
        const int before = texture_slots.count;
        EXPECT_EQ(tex_load(c.path, 0), -1) << c.path;
        // The whole line must match exactly, newline included, so the loader's prefix and the size
        // refusal are checked together.
        EXPECT_EQ(captured, std::string("Error: Error loading '") + c.path + "': " + c.message + "\n");
        EXPECT_EQ(texture_slots.count, before);
    }
}

}  // namespace
