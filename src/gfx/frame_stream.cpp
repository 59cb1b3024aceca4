// The frame stream: recorded frames written to a file or pipe by a thread of
// their own, and the sum and mean of sub-frames. No GL: the capture code
// reads the window and hands the pixels here.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "gfx/gfx_pure.h"

void frame_mix_add(uint16_t* sum, const uint8_t* pixels, size_t bytes, bool first) {
    if (first) {
        for (size_t i = 0; i < bytes; i++) sum[i] = pixels[i];
    } else {
        for (size_t i = 0; i < bytes; i++) sum[i] = static_cast<uint16_t>(sum[i] + pixels[i]);
    }
}

void frame_mix_average(const uint16_t* sum, size_t bytes, int count, uint8_t* out) {
    const unsigned n = count < 1 ? 1u : static_cast<unsigned>(count);
    for (size_t i = 0; i < bytes; i++) out[i] = static_cast<uint8_t>((sum[i] + n / 2) / n);
}

struct FrameStream {
    struct Slot {
        std::vector<uint8_t> pixels;
        int width = 0, height = 0;
    };
    int fd = -1;
    std::string path;
    Slot slots[FRAME_STREAM_DEPTH];
    // Slots are used in turn: `next` is handed out next, `queued` wait for
    // the writer from `head` on.
    int next = 0, head = 0, queued = 0;
    bool handed_out = false;
    bool closing = false;
    int write_errno = 0;  // first write error, 0 while all went well
    std::mutex mutex;
    std::condition_variable changed;
    std::thread writer;
};

namespace {

// Writes the rows top first (the buffer holds them bottom first) with as
// few calls as the system allows. Returns 0 or the errno of the failure.
int write_flipped(int fd, const uint8_t* pixels, int width, int height) {
    const size_t row = static_cast<size_t>(width) * 3;
    constexpr int BATCH = 512;  // below IOV_MAX
    iovec vec[BATCH];
    int done_rows = 0;
    size_t done_in_row = 0;  // bytes of row `done_rows` already written
    while (done_rows < height) {
        int n = 0;
        for (int r = done_rows; r < height && n < BATCH; r++, n++) {
            const uint8_t* p = pixels + static_cast<size_t>(height - 1 - r) * row;
            const size_t skip = r == done_rows ? done_in_row : 0;
            vec[n].iov_base = const_cast<uint8_t*>(p + skip);
            vec[n].iov_len = row - skip;
        }
        const ssize_t wrote = writev(fd, vec, n);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (wrote == 0) return EIO;
        size_t left = static_cast<size_t>(wrote);
        while (left > 0) {
            const size_t rest = row - done_in_row;
            if (left >= rest) {
                left -= rest;
                done_rows++;
                done_in_row = 0;
            } else {
                done_in_row += left;
                left = 0;
            }
        }
    }
    return 0;
}

void writer_run(FrameStream* s) {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    std::unique_lock<std::mutex> lock(s->mutex);
    for (;;) {
        s->changed.wait(lock, [s] { return s->queued > 0 || s->closing; });
        if (s->queued == 0) return;
        FrameStream::Slot& slot = s->slots[s->head];
        lock.unlock();
        const int failed = write_flipped(s->fd, slot.pixels.data(), slot.width, slot.height);
        lock.lock();
        if (failed && !s->write_errno) s->write_errno = failed;
        s->head = (s->head + 1) % FRAME_STREAM_DEPTH;
        s->queued--;
        s->changed.notify_all();
        if (s->write_errno) {
            // Nothing more can be written: drop what waits, so that the
            // renderer never blocks on a stream that has failed.
            s->head = (s->head + s->queued) % FRAME_STREAM_DEPTH;
            s->queued = 0;
            s->changed.notify_all();
        }
    }
}

std::string error_text(const std::string& path, int err) {
    return "cannot write to '" + path + "': " + strerror(err);
}

}  // namespace

FrameStream* frame_stream_open(const char* path, std::string& error) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::string("cannot open '") + path + "': " + strerror(errno);
        return nullptr;
    }
    FrameStream* s = new FrameStream();
    s->fd = fd;
    s->path = path;
    s->writer = std::thread(writer_run, s);
    return s;
}

uint8_t* frame_stream_buffer(FrameStream* s, size_t bytes) {
    std::unique_lock<std::mutex> lock(s->mutex);
    s->changed.wait(lock, [s] { return s->queued < FRAME_STREAM_DEPTH; });
    FrameStream::Slot& slot = s->slots[s->next];
    if (slot.pixels.size() < bytes) slot.pixels.resize(bytes);
    s->handed_out = true;
    return slot.pixels.data();
}

bool frame_stream_push(FrameStream* s, int width, int height, std::string& error) {
    std::lock_guard<std::mutex> lock(s->mutex);
    if (s->write_errno) {
        error = error_text(s->path, s->write_errno);
        return false;
    }
    if (!s->handed_out) return true;
    FrameStream::Slot& slot = s->slots[s->next];
    slot.width = width;
    slot.height = height;
    s->next = (s->next + 1) % FRAME_STREAM_DEPTH;
    s->queued++;
    s->handed_out = false;
    s->changed.notify_all();
    return true;
}

bool frame_stream_close(FrameStream* s, std::string& error) {
    if (!s) return true;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->closing = true;
        s->changed.notify_all();
    }
    s->writer.join();
    int failed = s->write_errno;
    if (close(s->fd) != 0 && !failed) failed = errno;
    if (failed) error = error_text(s->path, failed);
    delete s;
    return failed == 0;
}
