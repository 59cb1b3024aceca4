// Decoding a whole piece of music into memory, as a recording does at load so
// that the beat detector can hear each frame's moment. Target: under 1 s for
// a five-minute track.
//
// Workloads: the bundled production's 64-second OGG Vorbis track, and a
// five-minute OGG Vorbis track of tones and noise made with ffmpeg at start.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "sound/snd.h"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void decode(benchmark::State& state, const std::string& bytes) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!snd_start()) {
        state.SkipWithError(snd_error_message());
        return;
    }
    if (bytes.empty()) {
        state.SkipWithError("no music file");
        return;
    }
    Pcm pcm;
    for (auto _ : state) {
        if (!snd_decode(bytes.data(), bytes.size(), pcm)) state.SkipWithError(snd_error_message());
        benchmark::DoNotOptimize(pcm.samples.data());
    }
    state.counters["music_seconds"] = pcm.rate > 0 ? static_cast<double>(pcm.frames()) / pcm.rate : 0.0;
    snd_close();
}

void BM_DecodeBundledTrack(benchmark::State& state) {
    decode(state, read_file(VANTOR_SOURCE_DIR "/demos/first/data/music/first.ogg"));
}
BENCHMARK(BM_DecodeBundledTrack)->Unit(benchmark::kMillisecond);

void BM_DecodeFiveMinuteTrack(benchmark::State& state) {
    static std::string bytes;
    if (bytes.empty()) {
        const std::string path = "/tmp/vantor-bench-5min.ogg";
        const std::string cmd =
            "ffmpeg -loglevel error -y -f lavfi -i 'sine=frequency=220:duration=300' -f lavfi "
            "-i 'anoisesrc=duration=300:amplitude=0.2' -filter_complex amix=inputs=2 -ac 2 -ar 44100 "
            "-c:a libvorbis -q:a 5 " + path;
        if (std::system(cmd.c_str()) == 0) bytes = read_file(path);
    }
    decode(state, bytes);
}
BENCHMARK(BM_DecodeFiveMinuteTrack)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
