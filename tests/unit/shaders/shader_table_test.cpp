// Shader slot sharing and the reading of uniform declarations.
#include <gtest/gtest.h>

#include <string>

#include "shaders/shader_table.h"

namespace {

// Splits on spaces and tabs into type, name and value, and ignores any later words. The type must
// match exactly, case included. Any other type gives OTHER with status OK. With too few words,
// whatever was read is kept.
TEST(ShaderDecl, ReadsThreeWordsAndClassifiesTheTypeExactly) {
    struct Case {
        const char* text;
        ShaderDeclKind kind;
        ShaderDeclStatus status;
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"float amount v1=0.5+0.5*sin(t*4);", SHADER_DECL_FLOAT, SHADER_DECL_OK, "amount", "v1=0.5+0.5*sin(t*4);"},
        {"vec4 tint v1=1;v2=beat;v3=0;v4=1;", SHADER_DECL_VEC4, SHADER_DECL_OK, "tint", "v1=1;v2=beat;v3=0;v4=1;"},
        {"  vec3\tdir \t v1=1;  trailing words", SHADER_DECL_VEC3, SHADER_DECL_OK, "dir", "v1=1;"},
        {"sampler2D scene rtt0", SHADER_DECL_SAMPLER2D, SHADER_DECL_OK, "scene", "rtt0"},
        {"Float amount v1=1;", SHADER_DECL_OTHER, SHADER_DECL_OK, "amount", "v1=1;"},
        {"sampler2d tex rtt0", SHADER_DECL_OTHER, SHADER_DECL_OK, "tex", "rtt0"},
        {"floats amount v1=1;", SHADER_DECL_OTHER, SHADER_DECL_OK, "amount", "v1=1;"},
        {"float", SHADER_DECL_FLOAT, SHADER_DECL_TOO_FEW_WORDS, "", ""},
        {"float amount", SHADER_DECL_FLOAT, SHADER_DECL_TOO_FEW_WORDS, "amount", ""},
        {"", SHADER_DECL_OTHER, SHADER_DECL_TOO_FEW_WORDS, "", ""},
        {"   \t ", SHADER_DECL_OTHER, SHADER_DECL_TOO_FEW_WORDS, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ShaderDecl d = shader_decl_parse(c.text);
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.status, c.status);
        EXPECT_EQ(d.name, c.name);
        EXPECT_EQ(d.value, c.value);
    }
    // A null text is treated like an empty one.
    EXPECT_EQ(shader_decl_parse(nullptr).status, SHADER_DECL_TOO_FEW_WORDS);
}

// A name of 127 characters is accepted and 128 is refused. A value of 511 is accepted. A
// 600-character value is refused, yet value still holds all 600. An overlong type word only makes
// the kind OTHER.
TEST(ShaderDecl, RefusesNamesAndValuesPastTheirBuffersAndIgnoresOverlongTypes) {
    const std::string name127(127, 'n'), name128(128, 'n');
    // value511 is 510 digits plus ';', which is 511. value600 is 3 + 596 + 1, which is 600.
    const std::string value511 = std::string(510, '1') + ";", value600 = "v1=" + std::string(596, '1') + ";";
    EXPECT_EQ(shader_decl_parse(("float " + name127 + " " + value511).c_str()).status, SHADER_DECL_OK);
    EXPECT_EQ(shader_decl_parse(("float " + name128 + " v1=1;").c_str()).status, SHADER_DECL_NAME_TOO_LONG);
    const ShaderDecl long_value = shader_decl_parse(("vec4 tint " + value600).c_str());
    EXPECT_EQ(long_value.status, SHADER_DECL_VALUE_TOO_LONG);
    EXPECT_EQ(long_value.value.size(), 600u);
    EXPECT_EQ(shader_decl_parse(("float" + std::string(200, 'x') + " a v1=1;").c_str()).kind, SHADER_DECL_OTHER);
}

// Only the single character after "rtt" counts, so rtt12 gives 1 and rtt3.tga gives 3. A non-digit
// or nothing there gives BAD_RTT. The prefix is case-sensitive, so RTT1, empty, null and other
// text all count as a file.
TEST(ShaderDecl, SamplerValuesNameABufferByTheOneCharacterAfterRtt) {
    struct Case {
        const char* value;
        int want;
    };
    const Case cases[] = {
        {"rtt0", 0},         {"rtt7", 7},          {"rtt9", 9},
        {"rtt12", 1},        {"rtt3.tga", 3},      {"rttA", SHADER_SAMPLER_BAD_RTT},
        {"rtt-", SHADER_SAMPLER_BAD_RTT},          {"rtt", SHADER_SAMPLER_BAD_RTT},
        {"RTT1", SHADER_SAMPLER_FILE},             {"data/noise.jpg", SHADER_SAMPLER_FILE},
        {"", SHADER_SAMPLER_FILE},                 {"rt", SHADER_SAMPLER_FILE},
    };
    for (const Case& c : cases) EXPECT_EQ(shader_sampler_buffer(c.value), c.want) << c.value;
    EXPECT_EQ(shader_sampler_buffer(nullptr), SHADER_SAMPLER_FILE);
}

// Claims hand out indices 0 through MAX_SHADER_VARS - 2 and raise count. Once count reaches
// MAX_SHADER_VARS - 1, every claim gives -1 and leaves count unchanged.
TEST(ShaderDecl, EntriesStopBeforeTheLastOfTheArray) {
    int count = 0;
    for (int i = 0; i < MAX_SHADER_VARS - 1; ++i) ASSERT_EQ(shader_entry_claim(count), i);
    EXPECT_EQ(count, MAX_SHADER_VARS - 1);
    // The 128th declaration and every later one get no entry.
    EXPECT_EQ(shader_entry_claim(count), -1);
    EXPECT_EQ(shader_entry_claim(count), -1);
    EXPECT_EQ(count, MAX_SHADER_VARS - 1);
}

// Indices start at 0, and a new slot's program and shader ids start at -1. find needs both names
// to match, in order, ignoring case: swapped names or a null name give -1. get gives null outside
// 0 to count - 1.
TEST(ShaderSlots, FindMatchesBothNamesIgnoringCaseAndTheTableStopsAt256) {
    ShaderSlots table;
    const int a = shader_slot_add(table);
    const int b = shader_slot_add(table);
    ASSERT_EQ(a, 0);
    ASSERT_EQ(b, 1);
    table.slots[a]->vertex_file = "fx/wave.vert";
    table.slots[a]->fragment_file = "fx/wave.frag";
    table.slots[b]->vertex_file = "fx/wave.vert";
    table.slots[b]->fragment_file = "fx/other.frag";
    EXPECT_EQ(table.slots[a]->program, -1);
    EXPECT_EQ(table.slots[a]->vertex_shader, -1);
    EXPECT_EQ(table.slots[a]->fragment_shader, -1);
    EXPECT_EQ(shader_slot_find(table, "FX/Wave.VERT", "fx/WAVE.frag"), a);
    EXPECT_EQ(shader_slot_find(table, "fx/wave.vert", "fx/other.frag"), b);
    EXPECT_EQ(shader_slot_find(table, "fx/wave.frag", "fx/wave.vert"), -1);
    EXPECT_EQ(shader_slot_find(table, nullptr, "fx/wave.frag"), -1);
    EXPECT_EQ(shader_slot_get(table, 2), nullptr);
    EXPECT_EQ(shader_slot_get(table, -1), nullptr);
    while (table.count < SHADER_SLOT_MAX) ASSERT_GE(shader_slot_add(table), 0);
    EXPECT_EQ(shader_slot_add(table), -1);
    EXPECT_EQ(table.count, SHADER_SLOT_MAX);
    // The test deletes each slot itself once it is done with the table.
    for (int i = 0; i < table.count; ++i) delete table.slots[i];
}

}  // namespace
