// The curve editor's server side on a 1,000-key, 3-channel spline file: the
// curves sampled for drawing (2,000 points per channel) and one dragged key
// written back into the text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "spline/spline.h"

namespace {

std::string make_text() {
    std::string text = "; 1000 keys\n";
    for (int k = 0; k < 1000; k++)
        text += std::to_string(k % 17) + " " + std::to_string(k % 5) + ".5 -" + std::to_string(k % 3) + "\n";
    return text;
}

void BM_SplineSampleText1000Keys(benchmark::State& state) {
    const std::string text = make_text();
    std::vector<std::string> errors;
    for (auto _ : state) {
        SplineSamples s = spline_sample_text(text, "bench.spl", 60, 2000, errors);
        benchmark::DoNotOptimize(s.values.data());
    }
}
BENCHMARK(BM_SplineSampleText1000Keys)->Unit(benchmark::kMicrosecond);

void BM_SplineEditText1000Keys(benchmark::State& state) {
    const std::string text = make_text();
    std::string out, error;
    int key = 0;
    for (auto _ : state) {
        key = (key + 1) % 1000;
        spline_edit_text(text, {{SPLINE_EDIT_MOVE, key, 999 - key, {1.25f, 2.5f, -3}}}, out, error);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_SplineEditText1000Keys)->Unit(benchmark::kMicrosecond);

}  // namespace
