// Vantor Studio's music analysis: the whole track decoded, the beat detector
// run over it at the recording step and the waveform's peaks, as the studio
// does once at start. Target: under 2 s for a five-minute OGG Vorbis track.
//
// Workload: a five-minute OGG Vorbis track of tones and noise made with
// ffmpeg at start (the same one bench_music_decode uses).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "sound/snd.h"
#include "studio/music.h"

namespace {

std::string five_minutes() {
    const std::string path = "/tmp/vantor-bench-5min.ogg";
    std::ifstream probe(path, std::ios::binary);
    if (!probe) {
        const std::string cmd =
            "ffmpeg -loglevel error -y -f lavfi -i 'sine=frequency=220:duration=300' -f lavfi "
            "-i 'anoisesrc=duration=300:amplitude=0.2' -filter_complex amix=inputs=2 -ac 2 -ar 44100 "
            "-c:a libvorbis -q:a 5 " + path;
        if (std::system(cmd.c_str()) != 0) return std::string();
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void BM_StudioMusicFiveMinutes(benchmark::State& state) {
    static const std::string bytes = five_minutes();
    if (bytes.empty()) {
        state.SkipWithError("no five-minute track (ffmpeg)");
        return;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!snd_start()) {
        state.SkipWithError(snd_error_message());
        return;
    }
    MusicJob job;  // the detector's defaults, at 25 frames per second
    size_t beats = 0;
    for (auto _ : state) {
        Pcm pcm;
        if (!snd_decode(bytes.data(), bytes.size(), pcm)) state.SkipWithError(snd_error_message());
        beats = music_beats(pcm, job).size();
        benchmark::DoNotOptimize(music_peaks(pcm, 2000).data());
    }
    state.counters["beats"] = static_cast<double>(beats);
    snd_close();
}
BENCHMARK(BM_StudioMusicFiveMinutes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
