// spline_eval on a 16-channel spline of 100 keys at random times.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "spline/spline.h"

namespace {

Spline make_bench_spline() {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> value(-100, 100);
    Spline s;
    s.channel_count = SPLINE_MAX_CHANNELS;
    s.keys.resize(100);
    for (SplineKey& k : s.keys) {
        for (float& v : k.values) v = value(rng);
    }
    spline_set_duration(s, 60);
    return s;
}

std::vector<float> make_times(float duration) {
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> time(0, duration);
    std::vector<float> times(4096);
    for (float& t : times) t = time(rng);
    return times;
}

// Evaluates the spline at the benchmark's times, one per iteration.
void eval_loop(benchmark::State& state, const Spline& s) {
    const std::vector<float> times = make_times(s.duration);
    float out[SPLINE_MAX_CHANNELS];
    size_t i = 0;
    for (auto _ : state) {
        spline_eval(s, out, times[i++ & 4095]);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}

// The engine's path: key times spread evenly, searched by bisection.
void BM_SplineEval(benchmark::State& state) { eval_loop(state, make_bench_spline()); }
BENCHMARK(BM_SplineEval);

// Reference: the same spline searched by the linear scan from the first key.
void BM_SplineEvalLinearScan(benchmark::State& state) {
    Spline s = make_bench_spline();
    s.times_sorted = false;
    eval_loop(state, s);
}
BENCHMARK(BM_SplineEvalLinearScan);

}  // namespace
