// The layer-script parser: line rules, every keyword and every message.
#include <gtest/gtest.h>

#include <strings.h>

#include <string>
#include <vector>

#include "scene3d/layer_script.h"

namespace {

// What the parser reported and asked for.
struct Recorder {
    std::vector<std::string> messages;  // "line N: message"
    std::vector<std::string> textures;  // file names asked for
    int next_slot = 5;
    bool refuse_textures = false;
};

struct Name {
    const char* name;
    int32_t value;
};
const Name BLEND[] = {{"ZERO", 0}, {"ONE", 1}, {"SRC_ALPHA", 0x0302}, {"ONE_MINUS_SRC_ALPHA", 0x0303}};
const Name ALPHA[] = {{"NEVER", 0x0200}, {"GREATER", 0x0204}, {"ALWAYS", 0x0207}};

template <size_t N>
int32_t find(const Name (&table)[N], const char* name) {
    for (const Name& n : table) {
        if (strcasecmp(n.name, name) == 0) return n.value;
    }
    return -1;
}

LayerScriptEnv env_for(Recorder& rec) {
    LayerScriptEnv env;
    env.user = &rec;
    env.blend_factor = [](void*, const char* name) { return find(BLEND, name); };
    env.alpha_function = [](void*, const char* name) { return find(ALPHA, name); };
    env.texture = [](void* user, const char* file) {
        Recorder& r = *static_cast<Recorder*>(user);
        r.textures.push_back(file);
        return r.refuse_textures ? -1 : r.next_slot++;
    };
    env.error = [](void* user, const char* message, int line) {
        static_cast<Recorder*>(user)->messages.push_back("line " + std::to_string(line) + ": " + message);
    };
    return env;
}

// Parses `text`; the layers are released when the result goes.
struct Parsed {
    Recorder rec;
    MaterialLayer* first = nullptr;
    explicit Parsed(const std::string& text, bool refuse_textures = false) {
        rec.refuse_textures = refuse_textures;
        first = layers_parse(text.data(), text.size(), env_for(rec));
    }
    ~Parsed() { layers_free(first); }
    const MaterialLayer& at(int i) const {
        const MaterialLayer* l = first;
        while (i-- > 0) l = l->next;
        return *l;
    }
};

}  // namespace

TEST(LayerScript, FourLineWireframeLayerAndDefaults) {
    Parsed p("{\nmode wireframe\nlinewidth 2\n}\n");
    EXPECT_TRUE(p.rec.messages.empty());
    ASSERT_EQ(layers_count(p.first), 1);
    const MaterialLayer& l = p.at(0);
    EXPECT_EQ(l.mode, RENDER_WIREFRAME);
    EXPECT_EQ(l.line_width, 2.0f);
    EXPECT_FALSE(l.blend_enabled);
    EXPECT_FALSE(l.alpha_enabled);
    EXPECT_FALSE(l.cull_enabled);
    for (float c : l.color) EXPECT_EQ(c, 0.0f);
    EXPECT_EQ(l.texture, 0);
    EXPECT_EQ(l.node, "");
    EXPECT_EQ(l.next, nullptr);
}

TEST(LayerScript, NoBraceNoLayers) {
    Parsed p("mode flat\n; a comment\n\n");
    EXPECT_EQ(p.first, nullptr);
    EXPECT_TRUE(p.rec.messages.empty());  // keyword lines before the first "{" are ignored
    Parsed empty("");
    EXPECT_EQ(empty.first, nullptr);
}

TEST(LayerScript, BracesCommentsAndTheLastLayer) {
    // The rest of a "{" line is ignored; "}" ends nothing, so a keyword after
    // it still changes the last layer; ";" lines are comments.
    Parsed p("mode color\n{ mode flat\nmode shaded\n}\n;mode bump\n{\n}\nmode normals\ncolor 1 0 0 1\n");
    EXPECT_TRUE(p.rec.messages.empty());
    ASSERT_EQ(layers_count(p.first), 2);
    EXPECT_EQ(p.at(0).mode, RENDER_SHADED);
    EXPECT_EQ(p.at(1).mode, RENDER_NORMALS);
    EXPECT_EQ(p.at(1).color[0], 1.0f);
    EXPECT_EQ(p.at(1).color[3], 1.0f);
}

TEST(LayerScript, EveryModeNameIgnoringCase) {
    const char* names[] = {"vertexes", "wireframe", "color",   "flat",    "shaded", "normals",
                           "texture",  "environment", "cell", "outline", "bump",   "glsl"};
    for (int m = 1; m <= 12; ++m) {
        std::string upper = names[m - 1];
        for (char& ch : upper) ch = static_cast<char>(toupper(ch));
        Parsed p("{\nMODE " + upper + "\n");
        ASSERT_EQ(layers_count(p.first), 1);
        EXPECT_EQ(p.at(0).mode, m) << upper;
        EXPECT_STREQ(render_mode_name(m), names[m - 1]);
        EXPECT_TRUE(p.rec.messages.empty());
    }
    EXPECT_STREQ(render_mode_name(0), "");
    EXPECT_STREQ(render_mode_name(13), "");
}

TEST(LayerScript, KeywordValues) {
    Parsed p(
        "{\n"
        "\t  Blend  src_alpha ONE_MINUS_SRC_ALPHA extra\n"
        "alpha GREATER 0.5\n"
        "cullface FRONT\n"
        "linewidth 3.5\n"
        "node  Box01 left  \n"
        "texture  pics/stone.tga\n"
        "{\n"
        "alpha never 0.25 0.75\n"
        "cullface back\n"
        "color 0.1 0.2 0.3 0.4 0.5\n");
    EXPECT_TRUE(p.rec.messages.empty()) << p.rec.messages[0];
    ASSERT_EQ(layers_count(p.first), 2);
    const MaterialLayer& a = p.at(0);
    EXPECT_TRUE(a.blend_enabled);
    EXPECT_EQ(a.blend_src, 0x0302);
    EXPECT_EQ(a.blend_dst, 0x0303);
    EXPECT_TRUE(a.alpha_enabled);
    EXPECT_EQ(a.alpha_func, 0x0204);
    EXPECT_EQ(a.alpha_ref, 0.5f);  // one number: both references
    EXPECT_EQ(a.alpha_ref2, 0.5f);
    EXPECT_TRUE(a.cull_enabled);
    EXPECT_EQ(a.cull_face, LAYER_CULL_FRONT);
    EXPECT_EQ(a.line_width, 3.5f);
    EXPECT_EQ(a.node, "Box01 left  ");  // the whole value, trailing blanks kept
    EXPECT_EQ(a.texture, 5);
    ASSERT_EQ(p.rec.textures.size(), 1u);
    EXPECT_EQ(p.rec.textures[0], "pics/stone.tga");
    const MaterialLayer& b = p.at(1);
    EXPECT_EQ(b.alpha_func, 0x0200);
    EXPECT_EQ(b.alpha_ref, 0.25f);
    EXPECT_EQ(b.alpha_ref2, 0.75f);
    EXPECT_EQ(b.cull_face, LAYER_CULL_BACK);
    const float want[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b.color[i], want[i]);
    EXPECT_TRUE(p.rec.textures.size() == 1);
}

// Every message, on the line it names; the field keeps its previous value.
TEST(LayerScript, EveryMessageKeepsThePreviousValue) {
    struct Case {
        const char* line;
        const char* message;  // null: accepted
    } cases[] = {
        {"mode flat ", "Unknown render mode"},  // trailing blank
        {"mode", "Unknown render mode"},
        {"mode points", "Unknown render mode"},
        {"blend ONE", "Invalid blend"},
        {"blend", "Invalid blend"},
        {"blend ONE TWO", "Invalid blend factor"},
        {"blend DST_WHAT ONE", "Invalid blend factor"},
        {"alpha GREATER", "Invalid alpha"},
        {"alpha GREATER x", "Invalid alpha"},
        {"alpha", "Invalid alpha"},
        {"alpha BIGGER 0.5", "Invalid alpha function"},
        {"color 1 1 1", "Invalid color"},
        {"color 1 1 one 1", "Invalid color"},
        {"cullface both", "Invalid cullface"},
        {"cullface back ", "Invalid cullface"},
        {"cullface", "Invalid cullface"},
        {"linewidth", "Invalid line width"},
        {"linewidth wide", "Invalid line width"},
        {"colour 1 1 1 1", "Unknown layer variable"},
        {"   ", "Unknown layer variable"},
        {"\x01\x02\xff", "Unknown layer variable"},
        {"node", nullptr},
        {"texture", nullptr},  // an empty name goes to the texture manager, which reports it
    };
    for (const Case& c : cases) {
        Parsed p(std::string("{\nmode color\nblend ONE ZERO\nalpha ALWAYS 0.1 0.2\ncolor 1 1 1 1\ncullface front\n"
                             "linewidth 4\n") +
                 c.line + "\n");
        ASSERT_EQ(layers_count(p.first), 1);
        if (c.message) {
            ASSERT_EQ(p.rec.messages.size(), 1u) << c.line;
            EXPECT_EQ(p.rec.messages[0], std::string("line 8: ") + c.message) << c.line;
        } else {
            EXPECT_TRUE(p.rec.messages.empty()) << c.line;
        }
        const MaterialLayer& l = p.at(0);
        EXPECT_EQ(l.mode, RENDER_COLOR) << c.line;
        EXPECT_EQ(l.blend_src, 1) << c.line;
        EXPECT_EQ(l.blend_dst, 0) << c.line;
        EXPECT_EQ(l.alpha_func, 0x0207) << c.line;
        EXPECT_EQ(l.alpha_ref2, 0.2f) << c.line;
        EXPECT_EQ(l.color[2], 1.0f) << c.line;
        EXPECT_EQ(l.cull_face, LAYER_CULL_FRONT) << c.line;
        EXPECT_EQ(l.line_width, 4.0f) << c.line;
    }
}

TEST(LayerScript, RefusedTextureKeepsTheSlot) {
    Parsed p("{\ntexture missing.tga\n", true);
    EXPECT_EQ(p.at(0).texture, 0);
    EXPECT_TRUE(p.rec.messages.empty());
    ASSERT_EQ(p.rec.textures.size(), 1u);
}

TEST(LayerScript, LineCounting) {
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        // CR LF: the empty piece between CR and LF counts, so the fourth
        // physical line is line 7.
        {"CR LF", "{\r\nmode flat\r\n; note\r\nbogus 1\r\n", "line 7: Unknown layer variable"},
        {"LF", "{\nmode flat\n; note\nbogus 1\n", "line 4: Unknown layer variable"},
        {"CR", "{\rmode flat\r; note\rbogus 1\r", "line 4: Unknown layer variable"},
        {"LF LF", "{\n\n\nbogus", "line 4: Unknown layer variable"},
        // A 600-character comment is cut into pieces of 511: the second piece
        // is a line of its own, and its first character decides.
        {"long comment", "{\n;" + std::string(510, 'x') + "bogus\n", "line 3: Unknown layer variable"},
        {"long", "{\n;" + std::string(509, 'x') + "\nbogus\n", "line 3: Unknown layer variable"},
        // Exactly 511 characters before the LF: the LF comes as an empty line.
        {"511", "{\n;" + std::string(510, 'x') + "\nbogus\n", "line 4: Unknown layer variable"},
    };
    for (const Case& c : cases) {
        Parsed p(c.text);
        ASSERT_EQ(p.rec.messages.size(), 1u) << c.name;
        EXPECT_EQ(p.rec.messages[0], c.message) << c.name;
    }
    // The piece after the cut of a long comment is read as a keyword line.
    Parsed cut("{\n;" + std::string(510, 'x') + "mode flat\n");
    EXPECT_TRUE(cut.rec.messages.empty());
    EXPECT_EQ(cut.at(0).mode, RENDER_FLAT);
}

TEST(LayerScript, LongLinesAndBinaryNeverCrash) {
    // A 100 kB line of letters inside a layer: one message per 511-character piece.
    const std::string line(100 * 1024, 'k');
    Parsed p("{\n" + line + "\n");
    const size_t pieces = (line.size() + 1 + LAYER_LINE_MAX - 1) / LAYER_LINE_MAX;
    EXPECT_EQ(p.rec.messages.size(), pieces);
    EXPECT_EQ(p.rec.messages.back(), "line " + std::to_string(1 + pieces) + ": Unknown layer variable");

    // Every byte value, zeros included.
    std::string bytes = "{\n";
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    bytes += "\nmode flat\n";
    Parsed b(bytes);
    ASSERT_EQ(layers_count(b.first), 1);
    EXPECT_EQ(b.at(0).mode, RENDER_FLAT);
}
