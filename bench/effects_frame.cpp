// Frames per second of a 640x480 frame with one effect over a picture: the
// picture drawn, the effect's exec hook, the frame steps and the buffer swap,
// as the frame loop runs them. Needs a display (run under xvfb-run); the
// counters are described in gl_frame_bench.h. Every effect's textures are
// made by its load or preload hook, so the timed loop allocates and uploads
// none (textures_made stays 0).
#include <cstdint>
#include <string>
#include <vector>

#include "gl_frame_bench.h"

namespace {

int picture = -1;

// The window (with an accumulation buffer for efxMotionBlurAccum) and a
// 256x256 picture with sharp detail, made once.
bool setup() {
    if (!gl_bench::open_window("Vantor effects benchmark", true)) return false;
    if (picture >= 0) return true;
    picture = tex_new_buffer(256, 256, GL_RGB, 3);
    Texture* t = tex_get(picture);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            uint8_t* p = t->pixels + (y * 256 + x) * 3;
            const bool lit = ((x / 32) + (y / 32)) % 2 == 0;
            p[0] = static_cast<uint8_t>(lit ? 250 : x);
            p[1] = static_cast<uint8_t>(lit ? 240 : y);
            p[2] = static_cast<uint8_t>(lit ? 200 : 40);
        }
    }
    tex_set_flags(picture, TEX_LINEAR);
    tex_upload(picture, 0);
    return true;
}

void draw_picture() {
    glDisable(GL_DEPTH_TEST);
    ortho_push();
    tex_bind(picture);
    glColor4f(1, 1, 1, 1);
    draw_quad_rtt();  // the lower-left part of the picture, stretched
    ortho_pop();
    glEnable(GL_DEPTH_TEST);
}

// One effect section of `type` with `params` (none: the picture alone).
void frame_with(benchmark::State& state, const char* type, std::vector<float> params,
                std::vector<std::string> strings = {}) {
    if (!setup()) {
        state.SkipWithError("no GL context (run under xvfb-run)");
        return;
    }
    Section s;
    s.type = type ? section_type_find(type) : -1;
    s.start = 0;
    s.end = s.duration = 1000;
    s.param_count = static_cast<int>(params.size());
    for (size_t i = 0; i < params.size(); ++i) s.params[i] = params[i];
    s.string_count = static_cast<int>(strings.size());
    for (size_t i = 0; i < strings.size(); ++i) s.strings[i] = strings[i];
    section_call(&s, HOOK_PRELOAD);
    section_call(&s, HOOK_LOAD);
    section_call(&s, HOOK_INIT);
    float time = 0;
    gl_bench::run_frames(state, [&] {
        gl_bench::section_frame(s, time, draw_picture);
        time += 0.04f;
    });
    section_call(&s, HOOK_END);
    current_section = nullptr;
}

// The picture, then `steps` of what a blur step costs the rasteriser, with
// nothing else: the frame-buffer copies alone, or full-viewport quads alone
// (untextured and blended, or with the blur's two texture units); or both,
// each copy right after the quad before it (as a blur runs them: the copy
// reads what the quad drew, so it waits for it) or all copies first and all
// quads after (nothing waits), which tells the cost of that wait.
enum FloorPass { FLOOR_COPIES, FLOOR_PLAIN_QUADS, FLOOR_TEXTURED_QUADS, FLOOR_COPY_AFTER_QUAD, FLOOR_COPIES_THEN_QUADS };

void floor_frames(benchmark::State& state, FloorPass pass, int steps) {
    if (!setup()) {
        state.SkipWithError("no GL context (run under xvfb-run)");
        return;
    }
    gl_bench::run_frames(state, [&] {
        frame_begin(true);
        draw_picture();
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        ortho_push();
        if (pass == FLOOR_PLAIN_QUADS) glDisable(GL_TEXTURE_2D);
        const bool copies = pass == FLOOR_COPIES || pass == FLOOR_COPY_AFTER_QUAD || pass == FLOOR_COPIES_THEN_QUADS;
        const bool quads = pass != FLOOR_COPIES;
        if (pass != FLOOR_COPIES && pass != FLOOR_PLAIN_QUADS) {
            multitex_enable();
            for (GLenum unit : {GL_TEXTURE0_ARB, GL_TEXTURE1_ARB}) {
                glActiveTextureARB(unit);
                tex_reset_binding();
                tex_bind(screen_texture);
            }
        } else {
            tex_bind(screen_texture);
        }
        glColor4f(1, 1, 1, 0.33f);
        if (pass == FLOOR_COPIES_THEN_QUADS) {
            for (int i = 0; i < steps; ++i) rtt_copy();
            for (int i = 0; i < steps; ++i) draw_quad_rtt();
        } else {
            for (int i = 0; i < steps; ++i) {
                if (copies) rtt_copy();
                if (quads) draw_quad_rtt();
            }
        }
        if (pass != FLOOR_COPIES && pass != FLOOR_PLAIN_QUADS) multitex_disable();
        glEnable(GL_TEXTURE_2D);
        ortho_pop();
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
        frame_begin(false);
        frame_end();
        frame_present();
    });
}

void BM_Picture(benchmark::State& state) { frame_with(state, nullptr, {}); }
void BM_FloorCopies12(benchmark::State& state) { floor_frames(state, FLOOR_COPIES, 12); }
void BM_FloorPlainQuads12(benchmark::State& state) { floor_frames(state, FLOOR_PLAIN_QUADS, 12); }
void BM_FloorTexturedQuads12(benchmark::State& state) { floor_frames(state, FLOOR_TEXTURED_QUADS, 12); }
void BM_FloorCopyAfterQuad12(benchmark::State& state) { floor_frames(state, FLOOR_COPY_AFTER_QUAD, 12); }
void BM_FloorCopiesThenQuads12(benchmark::State& state) { floor_frames(state, FLOOR_COPIES_THEN_QUADS, 12); }
void BM_BoxBlur32(benchmark::State& state) { frame_with(state, "efxBoxBlur", {32}); }
void BM_Glow16(benchmark::State& state) { frame_with(state, "efxGlow", {0.5f, 0.5f, 0.5f, 4, 16}); }
void BM_HighPassFilter(benchmark::State& state) {
    frame_with(state, "efxHighPassFilter", {}, {"red=0.5;green=0.5;", "blue=0.5;accum=4;"});
}
void BM_RadialBlur8(benchmark::State& state) {
    frame_with(state, "efxRadialBlur", {8, 0, 0.3f, 0.3f, 0.2f, 0.2f, 0.5f, 0.5f, 0.5f, 0.5f});
}
void BM_RadialBlur8CopyEach(benchmark::State& state) {
    frame_with(state, "efxRadialBlur", {8, 1, 0.3f, 0.3f, 0.2f, 0.2f, 0.5f, 0.5f, 0.5f, 0.5f});
}
void BM_RadialGlow8(benchmark::State& state) {
    frame_with(state, "efxRadialGlow", {0.5f, 0.5f, 0.5f, 4, 8, 0, 0.3f, 0.3f, 0.2f, 0.2f, 0.5f, 0.5f, 0.5f, 0.5f});
}
void BM_Accum4(benchmark::State& state) { frame_with(state, "efxAccum", {4, 0.2f, 0.2f}); }
void BM_MotionBlur(benchmark::State& state) { frame_with(state, "efxMotionBlur", {0.8f, 0.8f}); }
void BM_MotionBlurAccum(benchmark::State& state) { frame_with(state, "efxMotionBlurAccum", {0.8f}); }
void BM_BlackWhite(benchmark::State& state) { frame_with(state, "efxBlackWhite", {1, 1}); }
void BM_Fader(benchmark::State& state) { frame_with(state, "efxFader", {0, 0, 0, 0, 0, 0, 0, 1}); }
void BM_Inverse(benchmark::State& state) { frame_with(state, "efxInverse", {}); }

}  // namespace

BENCHMARK(BM_Picture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloorCopies12)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloorPlainQuads12)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloorTexturedQuads12)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloorCopyAfterQuad12)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloorCopiesThenQuads12)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BoxBlur32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Glow16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HighPassFilter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RadialBlur8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RadialBlur8CopyEach)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RadialGlow8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Accum4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MotionBlur)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MotionBlurAccum)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlackWhite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fader)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Inverse)->Unit(benchmark::kMillisecond)->UseRealTime();
