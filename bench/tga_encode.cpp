// TGA encoding of recorded frames: raw and run-length, on flat, rendered-looking
// and noisy frames of 640x480 and 1280x720, from blue-green-red pixels as the
// recorder reads them back. The *Write variants add the single file write that
// recording does per frame (to $VANTOR_BENCH_DIR, default /tmp).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "gfx/gfx.h"

namespace {

enum Kind { FLAT = 0, RENDERED = 1, NOISY = 2 };
const char* const kind_names[] = {"flat", "rendered", "noisy"};

// A frame like a demo's: letterbox bars, a dark background, a lit disc with a
// radial gradient, a few flat panels and a band of fine texture.
std::vector<uint8_t> make_frame(int w, int h, Kind kind) {
    std::vector<uint8_t> p(static_cast<size_t>(w) * h * 3);
    std::mt19937 rng(99);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* px = &p[(static_cast<size_t>(y) * w + x) * 3];
            uint8_t b = 20, g = 30, r = 40;
            if (kind == NOISY) {
                b = static_cast<uint8_t>(rng());
                g = static_cast<uint8_t>(rng());
                r = static_cast<uint8_t>(rng());
            } else if (kind == RENDERED) {
                const int bar = h / 8;
                if (y < bar || y >= h - bar) {
                    b = g = r = 0;
                } else {
                    const float dx = x - w * 0.5f, dy = y - h * 0.5f;
                    const float d = std::sqrt(dx * dx + dy * dy) / (h * 0.35f);
                    if (d < 1.0f) {
                        const float l = 1.0f - d;
                        r = static_cast<uint8_t>(255 * l);
                        g = static_cast<uint8_t>(180 * l);
                        b = static_cast<uint8_t>(90 * l);
                    } else if ((x / 64 + y / 48) % 5 == 0) {
                        r = 200, g = 200, b = 210;
                    } else if (y > h * 3 / 4 && y < h * 3 / 4 + 24) {
                        const uint8_t n = static_cast<uint8_t>(rng() & 0x1F);
                        r = static_cast<uint8_t>(60 + n), g = static_cast<uint8_t>(60 + n), b = 70;
                    }
                }
            }
            px[0] = b;
            px[1] = g;
            px[2] = r;
        }
    }
    return p;
}

void run(benchmark::State& state, bool compress, bool write) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const Kind kind = static_cast<Kind>(state.range(2));
    const std::vector<uint8_t> frame = make_frame(w, h, kind);
    std::vector<uint8_t> out(tga_encoded_max(w, h));
    // VANTOR_BENCH_DIR chooses the file system written to (default /tmp).
    const char* dir = std::getenv("VANTOR_BENCH_DIR");
    const std::string path = std::string(dir ? dir : "/tmp") + "/vantor_bench_" + std::to_string(getpid()) + ".tga";
    size_t size = 0;
    for (auto _ : state) {
        size = tga_encode(frame.data(), w, h, compress, out.data(), TGA_BGR);
        if (write) tga_write_file(path.c_str(), out.data(), size);
        benchmark::DoNotOptimize(size);
    }
    if (write) std::remove(path.c_str());
    state.SetLabel(std::string(kind_names[kind]) + ", " + std::to_string(size) + " bytes");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w * h * 3);
}

void BM_TgaRaw(benchmark::State& s) { run(s, false, false); }
void BM_TgaRle(benchmark::State& s) { run(s, true, false); }
void BM_TgaRawWrite(benchmark::State& s) { run(s, false, true); }
void BM_TgaRleWrite(benchmark::State& s) { run(s, true, true); }

void frames(benchmark::internal::Benchmark* b) {
    for (int kind : {FLAT, RENDERED, NOISY}) {
        b->Args({640, 480, kind});
        b->Args({1280, 720, kind});
    }
    b->ArgNames({"w", "h", "kind"})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_TgaRaw)->Apply(frames);
BENCHMARK(BM_TgaRle)->Apply(frames);
BENCHMARK(BM_TgaRawWrite)->Apply(frames);
BENCHMARK(BM_TgaRleWrite)->Apply(frames);

}  // namespace
