// The holder and the engine glue: compile steps and their messages, the
// engine variables, and what a holder whose parse failed answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core.h"
#include "expr/expr.h"
#include "gfx/gfx.h"
#include "sound/sound.h"

namespace {

std::string captured;

class Glue : public ::testing::Test {
protected:
    Section section;
    void SetUp() override {
        captured.clear();
        LogSinks sinks;
        sinks.write = [](LogStream, const char* text) { captured += text; };
        sinks.fatal = [] {};
        sinks.shutdown = [] {};
        log_set_sinks(sinks);
        cfg.debug = 1;  // compiling goes on after a message
        section.run_time = 2.5f;
        section.duration = 10.0f;
        current_section = &section;
    }
    void TearDown() override {
        current_section = nullptr;
        log_set_sinks(LogSinks{});
        cfg = Config{};
    }
    static double get(const ExpressionHolder& h, const char* name) {
        double v = -12345;
        EXPECT_EQ(valuelist_get(h.variables, name, &v), EXPR_OK) << name;
        return v;
    }
};

TEST_F(Glue, BeatIsZeroWithoutASoundSection) {
    ExpressionHolder h;
    h.text = "b = beat;";
    ASSERT_EQ(expression_compile(&h), EXPR_OK);
    expression_set_engine_vars(&h);
    ASSERT_EQ(expr_holder_eval(&h), EXPR_OK);
    EXPECT_EQ(get(h, "b"), 0.0);
}

TEST_F(Glue, EngineVariablesComeFromTheSectionAndTheEngine) {
    beat_level = 0.75f;
    fps_average = 59.5f;
    render_geometry.vpWidth = 800;
    render_geometry.vpHeight = 450;
    cfg.gl_rttWidth = 256;
    cfg.gl_rttHeight = 128;
    ExpressionHolder h;
    h.text = "red = 1 - t / tend; t = 100;";
    ASSERT_EQ(expression_compile(&h), EXPR_OK);
    expression_set_engine_vars(&h);
    ASSERT_EQ(expr_holder_eval(&h), EXPR_OK);
    EXPECT_DOUBLE_EQ(get(h, "red"), 0.75);
    const double expected[EXPR_ENGINE_VAR_COUNT] = {2.5, 10, 0.75, 59.5, 800, 450, 256, 128};
    expression_set_engine_vars(&h);  // overwrites what the formula assigned to t
    for (int i = 0; i < EXPR_ENGINE_VAR_COUNT; ++i)
        EXPECT_DOUBLE_EQ(get(h, expr_engine_var_names[i]), expected[i]) << expr_engine_var_names[i];
    // red falls from 1 to 0 over the section.
    for (float t : {0.0f, 5.0f, 10.0f}) {
        section.run_time = t;
        expression_set_engine_vars(&h);
        ASSERT_EQ(expr_holder_eval(&h), EXPR_OK);
        EXPECT_DOUBLE_EQ(get(h, "red"), 1 - t / 10.0);
    }
    beat_level = 0.0f;
    fps_average = 0.0f;
}

TEST_F(Glue, TwoHoldersNeverShareVariables) {
    ExpressionHolder a, b;
    a.text = b.text = "x = x + 1;";
    ASSERT_EQ(expression_compile(&a), EXPR_OK);
    ASSERT_EQ(expression_compile(&b), EXPR_OK);
    for (int i = 0; i < 3; ++i) expr_holder_eval(&a);
    expr_holder_eval(&b);
    EXPECT_EQ(get(a, "x"), 3);
    EXPECT_EQ(get(b, "x"), 1);
    EXPECT_EQ(a.result, 3);
}

TEST_F(Glue, CompilingRemovesSpacesAndKeepsTheCode) {
    ExpressionHolder h;
    h.text = " x = 1 + 2 ; ";
    EXPECT_EQ(expression_compile(&h), EXPR_OK);
    EXPECT_EQ(h.text, "x=1+2;");
    EXPECT_EQ(h.code, EXPR_OK);
    EXPECT_EQ(captured, "");
    // A second compile starts afresh.
    h.text = "y = 2;";
    EXPECT_EQ(expression_compile(&h), EXPR_OK);
    double v = 0;
    EXPECT_EQ(valuelist_get(h.variables, "x", &v), EXPR_NOT_FOUND);
}

TEST_F(Glue, AFailedParseIsReportedAndTheHolderAnswersNotParsed) {
    ExpressionHolder h;
    h.text = "x = 1 + ;";
    EXPECT_EQ(expression_compile(&h), EXPR_SYNTAX);
    EXPECT_EQ(captured, "Error: Expression Parse Error 12\n\n");
    EXPECT_EQ(h.text, "x=1+;");
    EXPECT_EQ(h.expression, nullptr);
    h.result = 7;
    EXPECT_EQ(expr_holder_eval(&h), EXPR_NOT_PARSED);
    EXPECT_EQ(h.code, EXPR_NOT_PARSED);
    EXPECT_EQ(h.result, 7);
    // Inputs can still be stored and results read: absent ones stay absent.
    expression_set_engine_vars(&h);
    double v = 3;
    EXPECT_EQ(valuelist_get(h.variables, "t", &v), EXPR_OK);
    EXPECT_EQ(v, 2.5);
    EXPECT_EQ(valuelist_get(h.variables, "red", &v), EXPR_NOT_FOUND);
}

TEST_F(Glue, AHolderNeverCompiledAnswersNotParsed) {
    ExpressionHolder h;
    EXPECT_EQ(expr_holder_eval(&h), EXPR_NOT_PARSED);
    expression_set_engine_vars(&h);  // no lists yet: nothing to do
    EXPECT_EQ(h.variables, nullptr);
}

TEST_F(Glue, CompileMessagesGoThroughTheReportInOrder) {
    std::string lines;
    static std::string* sink;
    sink = &lines;
    ExpressionHolder h;
    h.text = "1e5;";
    EXPECT_EQ(expr_holder_compile(&h, [](const char* m) { *sink += m; }), EXPR_BAD_TOKEN);
    EXPECT_EQ(lines, "Expression Parse Error 14\n");
    EXPECT_EQ(expr_holder_compile(nullptr, nullptr), EXPR_MISSING);
}

// A per-vertex formula whose loops are long but finite: the first three
// evaluations of a frame finish, the fourth runs into the section's budget of
// passes, and the rest of the frame's 1681 evaluations answer 18 at once. One
// message for the activation; the next frame has a fresh budget.
TEST_F(Glue, LoopPassesAreBudgetedPerSectionAndFrame) {
    ExpressionHolder h;
    h.text = "u = x; for(i = 0, below(i, 3000), i = i + 1, for(j = 0, below(j, 1000), j = j + 1, c = c + 1));";
    ASSERT_EQ(expression_compile(&h), EXPR_OK);
    section.starts = 1;
    frame_count = 40;
    std::vector<int> codes;
    for (int vertex = 0; vertex < 1681; ++vertex) {
        expression_set_engine_vars(&h);
        valuelist_set(h.variables, "x", vertex);
        codes.push_back(expression_eval(&h, "efxRenderMesh2: "));
    }
    EXPECT_EQ(codes[0], EXPR_OK);
    EXPECT_EQ(codes[2], EXPR_OK);
    EXPECT_EQ(codes[3], EXPR_LIMIT);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), EXPR_LIMIT), 1681 - 3);
    const double passes = get(h, "c");
    EXPECT_GT(passes, 9000000.0);
    EXPECT_LE(passes, static_cast<double>(EXPR_FRAME_PASSES));
    EXPECT_EQ(get(h, "u"), 3.0) << "the evaluations after the fourth ran nothing";
    const std::string once = "efxRenderMesh2: Expression evaluation Error (18): " + h.text;
    EXPECT_NE(captured.find(once), std::string::npos) << captured;
    EXPECT_EQ(std::count(captured.begin(), captured.end(), '\n'), 1) << "one message: " << captured;

    // Next frame, same activation: the budget is fresh, the message not repeated.
    frame_count++;
    captured.clear();
    EXPECT_EQ(expression_eval(&h, "efxRenderMesh2: "), EXPR_OK);
    EXPECT_EQ(captured, "");
}

TEST_F(Glue, EvaluationErrorsAreReportedOncePerActivation) {
    ExpressionHolder h;
    h.text = "v = 1 / x;";
    ASSERT_EQ(expression_compile(&h), EXPR_OK);
    const int state = play_state;
    play_state = PLAY_PLAYING;
    for (unsigned activation = 1; activation <= 2; ++activation) {
        section.starts = activation;
        captured.clear();
        for (int i = 0; i < 100; ++i) EXPECT_EQ(expression_eval(&h, "particleMatrix2: "), EXPR_DIVISION_BY_ZERO);
        const std::string line = "particleMatrix2: Expression evaluation Error (20): v=1/x;";
        EXPECT_NE(captured.find(line), std::string::npos) << captured;
        EXPECT_EQ(captured.find(line, captured.find(line) + 1), std::string::npos) << "reported twice: " << captured;
    }
    // A paused demo starts its sections again at every redraw: no new report
    // until it plays again.
    play_state = PLAY_PAUSED;
    captured.clear();
    for (unsigned activation = 3; activation <= 5; ++activation) {
        section.starts = activation;
        EXPECT_EQ(expression_eval(&h, "particleMatrix2: "), EXPR_DIVISION_BY_ZERO);
    }
    EXPECT_EQ(captured, "");
    play_state = PLAY_PLAYING;
    section.starts = 6;
    EXPECT_EQ(expression_eval(&h, "particleMatrix2: "), EXPR_DIVISION_BY_ZERO);
    EXPECT_NE(captured.find("particleMatrix2: Expression evaluation Error (20)"), std::string::npos) << captured;
    play_state = state;
    // Without a section (tools), evaluation is plain and silent.
    current_section = nullptr;
    captured.clear();
    EXPECT_EQ(expression_eval(&h, "x: "), EXPR_DIVISION_BY_ZERO);
    EXPECT_EQ(captured, "");
}

}  // namespace
