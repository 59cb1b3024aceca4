// The preview channel's client end, for the studio and tests: connects to an
// engine's preview port on 127.0.0.1 and reads its frames (preview_format.h).
// Plain POSIX sockets: no SDL, no GL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "remote/preview_format.h"

struct PreviewFrame {
    PreviewHeader header;      // size, sequence, demo time, play state
    std::vector<uint8_t> rgb;  // width * height * 3 bytes, rows from the top
};

class PreviewClient {
public:
    PreviewClient() = default;
    ~PreviewClient() { close(); }
    PreviewClient(const PreviewClient&) = delete;
    PreviewClient& operator=(const PreviewClient&) = delete;

    // Connects to 127.0.0.1:`port`. False with `error` in words.
    bool connect(int port, std::string& error);
    bool connected() const { return fd_ >= 0; }
    // Waits up to `timeout_ms` for a frame, then takes every further frame
    // that has already begun to arrive, so that the newest comes back. False
    // with `error` on a timeout, a closed connection or bytes that are no
    // frame (the connection is then closed).
    bool latest(PreviewFrame& out, int timeout_ms, std::string& error);
    void close();

private:
    bool read_exact(uint8_t* to, size_t size, int timeout_ms, std::string& error);
    bool read_frame(PreviewFrame& out, int timeout_ms, std::string& error);
    int fd_ = -1;
};
