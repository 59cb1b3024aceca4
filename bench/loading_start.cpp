// Start to first frame of a production of many cheap sections: the scripts
// parsed, the loader run with its loading screen (two pictures, the progress
// bar), and the first frame drawn and presented. Needs a display (run under
// xvfb-run). The sections are efxFader sections that play after the first
// frame, so the figure is the loader's own cost plus their (tiny) load hooks.
// Counters: "per_section_us" divides the wall time by the section count;
// parse_s, load_s and frame_s split it; all_cpu_s is the process's CPU time
// (what does not depend on how much of a busy machine the run got); load1 the
// machine's load average.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core.h"
#include "gl_frame_bench.h"

namespace {

// A 64 x 64 uncompressed 24-bit TGA of one colour.
void write_tga(const std::string& path, unsigned char r, unsigned char g, unsigned char b) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 64, 0, 24, 0};
    fwrite(header, 1, sizeof header, f);
    for (int i = 0; i < 64 * 64; ++i) {
        const unsigned char bgr[3] = {b, g, r};
        fwrite(bgr, 1, 3, f);
    }
    fclose(f);
}

// Opens the 640x480 window once, in a temporary folder holding the two
// loading pictures.
bool setup() {
    static bool done = false, ok = false;
    if (done) return ok;
    done = true;
    char folder[] = "/tmp/vantor-bench-loading-XXXXXX";
    if (!mkdtemp(folder) || chdir(folder) != 0) return false;
    write_tga("back.tga", 20, 20, 40);
    write_tga("front.tga", 200, 200, 255);
    return ok = gl_bench::open_window("Vantor loading benchmark");
}

// The production: a loading section with a visible bar and `count` efxFader
// sections from 100 to 101 s.
std::string production(int count) {
    std::string text =
        "[loading]\nstart 200\nend 201\nlayer 0\nstring back.tga\nstring front.tga\n"
        "param 1 1 1 1\nparam 0.1 0.1 0.9 0.15\nparam 1 1 1 1\nparam 0.09 0.09 0.91 0.16\nparam 0.002\n";
    for (int i = 0; i < count; ++i) {
        text += "[efxFader]\nstart 100\nend 101\nlayer " + std::to_string(i % 50 + 1) +
                "\nparam 0 0 0 0 0 0 0 1\n";
    }
    return text;
}

void BM_StartToFirstFrame(benchmark::State& state) {
    if (!setup()) {
        state.SkipWithError("no GL context (run under xvfb-run)");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    const std::string text = production(count);
    cfg.demo_start = 0;
    cfg.demo_end = 0;
    using Clock = std::chrono::steady_clock;
    auto since = [](Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); };
    double seconds = 0, parse = 0, load = 0, frame = 0;
    const double process_start = gl_bench::seconds_of(CLOCK_PROCESS_CPUTIME_ID);
    for (auto _ : state) {
        const auto begin = Clock::now();
        script_parse(text.data(), text.size(), "./bench.dsq");
        parse += since(begin);
        const auto loading = Clock::now();
        timeline_reset();
        loader_run();
        load += since(loading);
        const auto first = Clock::now();
        clock_reset();
        play_state = PLAY_PLAYING;
        demo_frame();
        glFinish();
        frame += since(first);
        seconds += since(begin);
        state.PauseTiming();
        section_list_clear();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    double load1[1] = {0};
    if (getloadavg(load1, 1) != 1) load1[0] = -1;
    state.counters["all_cpu_s"] = (gl_bench::seconds_of(CLOCK_PROCESS_CPUTIME_ID) - process_start) / n;
    state.counters["load1"] = load1[0];
    state.counters["per_section_us"] = seconds * 1e6 / (static_cast<double>(count) * n);
    state.counters["parse_s"] = parse / n;
    state.counters["load_s"] = load / n;
    state.counters["frame_s"] = frame / n;
}

}  // namespace

BENCHMARK(BM_StartToFirstFrame)->Arg(1000)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
