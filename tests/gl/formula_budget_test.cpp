// Formulas that run away: a loop that never ends inside a formula evaluated
// every frame (efxHighPassFilter), per uniform (glslshaderbind) or per mesh
// point (efxRenderMesh2) is cut by its section's budget of loop passes for
// the frame, so frames keep coming; each section reports code 18 once, also
// while the demo stands paused at its end.
#include <gtest/gtest.h>

#include <string>

#include "effects_util.h"
#include "harness/debug_run.h"

using effects_test::production;
using effects_test::section;
using harness::Production;
using harness::RunResult;

namespace {

// An endless outer loop of a thousand passes each: without the budget a
// billion passes (the outer loop's own limit is a million) in one evaluation.
const std::string RUNAWAY = "for(i=0,1,i=i+1,for(j=0,below(j,1000),j=j+1,c=c+1));";

}  // namespace

TEST(FormulaBudget, RunawayLoopsAreCutEveryFrameAndReportedOnce) {
    Production p;
    p.solid("pic.tga", 8, 8, effects_test::PICTURE);
    p.write("v.vert", "void main() {\n  gl_TexCoord[0] = gl_MultiTexCoord0;\n  gl_Position = ftransform();\n}\n");
    p.write("f.frag", "uniform float amount;\nvoid main() { gl_FragColor = vec4(amount); }\n");
    const std::string sections =
        section("background", 1, "string pic.tga\n") +
        section("efxHighPassFilter", 2, "string " + RUNAWAY + "\nstring red=1;accum=1;\n") +
        section("efxRenderMesh2", 3, "string " + RUNAWAY + "u=x;v=y;\nstring red=1;\n") +
        section("glslshaderbind", 4, "string v.vert\nstring f.frag\nstring float amount " + RUNAWAY + "v1=1;\n") +
        section("glslshaderunbind", 5, "");
    production(p, sections, 0.3f, "debug 1\n");
    harness::RunOptions o;
    o.timeout_seconds = 180;
    // The four frames of 0 to 0.3 s, then the demo pauses at its end (debug
    // mode) and redraws for a while, starting its sections again each time:
    // the errors must not come back with every redraw.
    o.while_running = [&p](pid_t pid) {
        for (int i = 0; i < 1200 && harness::tga_count(p.path("video")) < 4 && harness::process_running(pid); i++) {
            usleep(100000);
        }
        usleep(800000);
        harness::escape_until_gone(p, pid);
    };
    RunResult r = p.run(o);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_GE(r.frames.size(), 4u);
    const std::string text = "Error (18): " + RUNAWAY;
    for (const std::string& message :
         {"efxHighPassFilter: Expression evaluation " + text,
          std::string("efxRenderMesh2: Expression Evaluation Error for deformation (18)"),
          "glslshaderbind: [vfloat] Expression evaluation " + text}) {
        const size_t at = r.err.find(message);
        EXPECT_NE(at, std::string::npos) << message << "\n" << r.err;
        if (at != std::string::npos) {
            EXPECT_EQ(r.err.find(message, at + 1), std::string::npos) << "twice: " << message;
        }
    }
}
