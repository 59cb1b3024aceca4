// script_parse on 20,000 unknown section headers of 63 characters (each gets
// the "did you mean" search over the type names), against as many known
// headers; errors go to a sink that drops them.
#include <benchmark/benchmark.h>

#include <string>

#include "core/config.h"
#include "core/log.h"
#include "core/script.h"
#include "core/section.h"

namespace {

std::string headers(bool known) {
    std::string text;
    for (int i = 0; i < 20000; i++)
        text += known ? std::string("[image]\n") : "[" + std::string(61, static_cast<char>('a' + i % 26)) + "]\n";
    return text;
}

void parse_loop(benchmark::State& state, bool known) {
    const std::string text = headers(known);
    LogSinks sinks;
    sinks.write = [](LogStream, const char*) {};
    sinks.fatal = [] {};
    sinks.shutdown = [] {};
    log_set_sinks(sinks);
    cfg.debug = 1;  // every header is reported
    for (auto _ : state) {
        script_parse(text.data(), text.size(), "bench.dsq");
        state.PauseTiming();
        section_list_clear();
        state.ResumeTiming();
    }
    log_set_sinks({});
}

void BM_UnknownHeaders20k(benchmark::State& state) { parse_loop(state, false); }
void BM_KnownHeaders20k(benchmark::State& state) { parse_loop(state, true); }

}  // namespace

BENCHMARK(BM_UnknownHeaders20k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KnownHeaders20k)->Unit(benchmark::kMillisecond);
