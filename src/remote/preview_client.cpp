// Reading the preview channel: one frame at a time, the newest kept.
#include "remote/preview_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

constexpr int FRAME_REST_MS = 2000;  // a frame that has begun must be whole within this

}  // namespace

bool PreviewClient::connect(int port, std::string& error) {
    close();
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        error = strerror(errno);
        return false;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        error = "cannot connect to the preview port " + std::to_string(port) + ": " + strerror(errno);
        close();
        return false;
    }
    return true;
}

void PreviewClient::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Reads until exactly `size` bytes have arrived. Every poll waits only for the time left before
// one shared deadline, so `timeout_ms` limits the whole read and not each recv. An interrupted
// recv is retried. A timeout leaves the socket open, but an end of stream or a recv error closes
// it.
bool PreviewClient::read_exact(uint8_t* to, size_t size, int timeout_ms, std::string& error) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    size_t done = 0;
    while (done < size) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fd_, POLLIN, 0};
        // `left <= 0` covers a deadline that passed during an earlier pass; poll returning 0 means
        // nothing arrived in the time left.
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) == 0) {
            error = "no preview frame within " + std::to_string(timeout_ms) + " ms";
            return false;
        }
        const ssize_t n = recv(fd_, to + done, size - done, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n == 0 ? "the engine closed the preview connection" : strerror(errno);
            close();
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The header comes in two steps. Only its first byte waits the caller's `timeout_ms`. The other 31
// bytes, like the picture after them, get FRAME_REST_MS, because a frame that has begun should
// follow at once.
bool PreviewClient::read_frame(PreviewFrame& out, int timeout_ms, std::string& error) {
    uint8_t header[PREVIEW_HEADER_SIZE];
    if (!read_exact(header, 1, timeout_ms, error)) return false;
    if (!read_exact(header + 1, sizeof header - 1, FRAME_REST_MS, error)) return false;
    // Bytes that are no header leave the stream's frame boundaries unknown, so the connection is
    // closed.
    if (!preview_header_read(header, sizeof header, out.header, error)) {
        close();
        return false;
    }
    // `bytes` has already been checked to equal width * height * 3, at most 805306368, so this
    // size comes from a checked header.
    out.rgb.resize(out.header.bytes);
    if (!read_exact(out.rgb.data(), out.rgb.size(), FRAME_REST_MS, error)) {
        // read_exact has already closed on an end of stream or an error, but not on a timeout;
        // this closes in that case too.
        if (connected()) close();  // half a frame: the stream cannot be followed any more
        return false;
    }
    return true;
}

// After one frame, each poll with a zero wait that finds the socket readable means another frame
// has begun. That frame is read into `newer` and replaces `out`, until nothing is waiting.
bool PreviewClient::latest(PreviewFrame& out, int timeout_ms, std::string& error) {
    if (fd_ < 0) {
        error = "not connected to a preview port";
        return false;
    }
    if (!read_frame(out, timeout_ms, error)) return false;
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) return true;
        PreviewFrame newer;
        // `out` keeps the last whole frame; `error` may still hold the text of the failed read.
        if (!read_frame(newer, FRAME_REST_MS, error)) return true;  // `out` is whole; the next call tells
        out = std::move(newer);
    }
}
