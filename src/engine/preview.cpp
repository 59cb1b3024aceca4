// The preview channel's engine side: when to read the window back and the
// hand-over to the sender thread (remote/preview_server.h).
#include <chrono>
#include <string>
#include <vector>

#include "engine/core.h"
#include "gfx/gfx.h"
#include "remote/preview_server.h"

namespace {

constexpr double PREVIEW_PERIOD = 1.0 / 15;  // seconds between two reads at the most

struct Preview {
    PreviewServer* server = nullptr;
    std::vector<uint8_t> pixels;
    double next = 0;          // steady-clock seconds of the next read while playing
    bool started = false;     // a read is under way
    float started_time = 0;   // demo time of that read
    int started_state = 0;
    float last_time = -1;     // demo time of the last read
    float frame_time = -1;    // demo time of the frame before
};
Preview preview;

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void preview_start() {
    if (cfg.preview_port <= 0) return;
    preview.server = new PreviewServer();
    std::string error;
    if (!preview.server->open(cfg.preview_port, error)) {
        delete preview.server;
        preview.server = nullptr;
        log_error("Preview: cannot listen on 127.0.0.1 port %d: %s", cfg.preview_port, error.c_str());
        return;
    }
    log_trace("Preview: listening on 127.0.0.1 port %d", preview.server->port());
}

void preview_frame() {
    PreviewServer* server = preview.server;
    if (!server) return;
    if (preview.started) {
        int w = 0, h = 0;
        preview.started = false;
        if (preview_read_finish(preview.pixels, w, h))
            server->submit(preview.pixels, w, h, preview.started_time, preview.started_state);
    }
    // The first frame after a seek of a paused demo still shows the sections
    // of the time before (the paused loop rebuilds its timeline after each
    // frame): only the second frame at a time is sent.
    const bool settled = demo_time == preview.frame_time;
    preview.frame_time = demo_time;
    const bool paused = play_state != PLAY_PLAYING;
    if (!server->watched() || (paused && !settled)) return;
    // A paused demo's new time goes out at once (a seek, a scrub of the
    // ruler); otherwise at most 15 reads a second, on a fixed beat so that a
    // 30 fps engine still gives 15.
    const double now = now_seconds();
    if (now < preview.next && !(paused && demo_time != preview.last_time)) return;
    preview.next = preview.next + PREVIEW_PERIOD > now ? preview.next + PREVIEW_PERIOD : now + PREVIEW_PERIOD;
    preview_read_start();
    preview.started = true;
    preview.started_time = demo_time;
    preview.started_state = play_state;
    preview.last_time = demo_time;
}

void preview_stop() {
    if (!preview.server) return;
    preview.server->close();
    delete preview.server;
    preview.server = nullptr;
    preview_read_release();
}
