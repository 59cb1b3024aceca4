// check_script_text on a 2,000-line script with the rest of a production on
// disk: what the studio runs after each pause in typing (its budget is 0.5 s
// from the last keystroke to the problems shown).
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

#include "check/check.h"

namespace {

// 250 sections of eight lines: pictures, splines and formulas to look at.
std::string make_script() {
    std::string text = "demo_end 600\n";
    for (int i = 0; i < 250; i++) {
        const std::string start = std::to_string(i * 2);
        if (i % 2 == 0) {
            text += "[image]\nid pic" + std::to_string(i) + "\nstart " + start + "\nend " + std::to_string(i * 2 + 2) +
                    "\nlayer " + std::to_string(i % 7) + "\nstring pics/a.png\nspline s.spl\n\n";
        } else {
            text += "[efxRenderMesh2]\nstart " + start + "\nend " + std::to_string(i * 2 + 2) +
                    "\nstring x=x+sin(t*2+y)*0.1;\nstring y=y+cos(t*3+x)*beat;\nstring r=1-x*x;\nparam 1\n\n";
        }
    }
    return text;
}

void BM_CheckScriptText2000Lines(benchmark::State& state) {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return;
    char templ[] = "/tmp/vantor-bench-check-XXXXXX";
    if (!mkdtemp(templ) || chdir(templ) != 0) return;
    mkdir("pics", 0755);
    std::ofstream("pics/a.png") << "x";
    std::ofstream("s.spl") << "0 0 0\n1 2 3\n4 5 6\n";
    std::ofstream("load.dsq") << "[loading]\nstart 0\nend 1\n";
    const std::string text = make_script();
    std::ofstream("big.dsq") << text;
    int lines = 0;
    for (char c : text) lines += c == '\n';
    size_t problems = 0;
    for (auto _ : state) problems = check_script_text("big.dsq", text).size();
    state.counters["lines"] = lines;
    state.counters["problems"] = static_cast<double>(problems);
    if (chdir(cwd) != 0) return;
    const std::string rm = std::string("rm -rf '") + templ + "'";
    if (system(rm.c_str()) != 0) state.SkipWithError("cleanup failed");
}
BENCHMARK(BM_CheckScriptText2000Lines)->Unit(benchmark::kMillisecond);

}  // namespace
