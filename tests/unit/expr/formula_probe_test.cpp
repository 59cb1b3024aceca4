// The formula probe: values and errors in words, and a section's formula
// evaluated with the variables the engine binds for it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/config.h"
#include "core/script.h"
#include "core/section.h"
#include "expr/formula_probe.h"

namespace {

// t, tend, beat, fps, vpWidth, vpHeight, rttWidth, rttHeight
const double ENGINE[EXPR_ENGINE_VAR_COUNT] = {2, 8, 0.5, 60, 640, 360, 1024, 512};

// Returns the first value stored under the name, or NaN when there is none; NaN compares unequal
// to every expected value, so a missing variable fails the check.
double variable(const FormulaProbe& p, const std::string& name) {
    for (const auto& v : p.variables)
        if (v.first == name) return v.second;
    return NAN;
}

// With the ENGINE values, red = 1 - 2 / 8 = 0.75, and beat * fps = 0.5 * 60 = 30.
TEST(FormulaProbe, ValuesAndErrorsInWords) {
    const struct {
        const char* text;
        bool ok;
        double value;
        const char* error;
    } cases[] = {
        {"red = 1 - t / tend;", true, 0.75, ""},
        {"v1 = beat * fps + vpWidth / vpHeight;", true, 30 + 640.0 / 360, ""},
        {"x = rttWidth; y = x / 2;", true, 512, ""},
        {"v1 = sin(M_PI / 2);", true, 1, ""},
        {"v1 = 1 / (t - 2);", false, 0, "Expression evaluation Error (20): v1=1/(t-2); (division by zero)"},
        {"v1=sin(t;", false, 0, "Expression Parse Error 12: syntax error"},
        {"v1 = (t));", false, 0, "Expression Parse Error 11: unbalanced parentheses"},
        {"v1 = 1", false, 0, "Expression Parse Error 13: the formula does not end with ';'"},
        {"v1 = nosuch(t);", false, 0, "Expression Parse Error 15: no function of that name"},
        {"", false, 0, "Expression Parse Error 10: empty formula"},
        {"v1 = t $ 2;", false, 0, "Expression Parse Error 5: character not allowed in a formula"},
    };
    for (const auto& c : cases) {
        // Each text is probed with the engine's values and no inputs.
        const FormulaProbe p = formula_probe(c.text, ENGINE, {});
        EXPECT_EQ(p.ok, c.ok) << c.text << ": " << p.error;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(p.value, c.value) << c.text;
        }
        // Only a prefix of the error is checked. An empty expected prefix matches any message, so
        // for the cases that succeed only p.ok and the value are compared.
        EXPECT_EQ(p.error.rfind(c.error, 0), 0u) << c.text << ": " << p.error;
    }
    // Inputs are stored after the engine variables; every variable comes back.
    const FormulaProbe p = formula_probe("u = x * 2; v = y + t;", ENGINE, {{"x", 3}, {"y", 1}});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(variable(p, "u"), 6);
    EXPECT_EQ(variable(p, "v"), 3);
    EXPECT_EQ(variable(p, "tend"), 8);
}

TEST(FormulaProbe, ASectionsFormulaSeesItsRunTimeAndItsTypesInputs) {
    // The global configuration is reset first, so the 800 x 600 window gives vpWidth / vpHeight =
    // 800 / 600 for the colour formula.
    cfg = Config();
    cfg.gl_width = 800;
    cfg.gl_height = 600;
    cfg.gl_panoramic = 0;
    const std::string script =
        "[efxRenderMesh2]\nstart 10\nend 14\n"
        "string u = x + t / tend; v = y + r;\n"  // string 0: deformation
        "string red = vpWidth / vpHeight;\n"     // string 1: colour
        "[glslshaderbind]\nstart 0\nend 5\nstring a.vert\nstring a.frag\n"
        "string float k v1=t*2;\n"  // string 2: a uniform's formula
        "[objectShader]\nstart 0\nend 4\nstring a.3ds\nstring\nstring a.lay\nstring default\n"
        "string sx=sx+n;\nstring \nstring \nstring tx=1;\nstring \nstring \n";
    script_parse(script.data(), script.size(), "p.dsq");
    // section_list holds the sections in the reverse of their order in the script, and the three
    // lookups rely on that.
    const Section* object = section_list;
    const Section* shader = object->next;
    const Section* mesh = shader->next;
    const struct {
        const Section* section;
        int string_index;
        FormulaProbeAt at;
        bool ok;
        const char* name;  // the variable looked at
        double expected;
        const char* error;
    } cases[] = {
        {mesh, 0, {11, 0, 0, {}}, true, "u", 0.25, ""},           // t = 11 - 10, tend = 4, x = 0
        {mesh, 0, {12, 0, 0, {{"x", 1}}}, true, "u", 1.5, ""},    // an input given
        {mesh, 1, {11, 0, 0, {}}, true, "red", 800.0 / 600, ""},  // the window's picture
        {shader, 2, {1.5f, 0, 0, {}}, true, "v1", 3, ""},
        {object, 4, {0, 0, 0, {{"n", 2}}}, true, "sx", 3, ""},    // scales start at 1
        {mesh, 2, {0, 0, 0, {}}, false, "", 0, "string 2 of this section is no formula"},
        {shader, 0, {0, 0, 0, {}}, false, "", 0, "string 0 of this section is no formula"},
    };
    for (const auto& c : cases) {
        // Here the error is compared exactly; for a formula that evaluates, it is empty.
        const FormulaProbe p = formula_probe_section(*c.section, c.string_index, c.at);
        EXPECT_EQ(p.ok, c.ok) << c.string_index << ": " << p.error;
        EXPECT_EQ(p.error, c.error);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(variable(p, c.name), c.expected) << c.string_index;
        }
    }
    // Cleared so that later tests start with no sections.
    section_list_clear();
}

}  // namespace
