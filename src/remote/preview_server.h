// The engine's end of the preview channel: a thread that listens on a
// loopback port, keeps one client (a newer connection replaces it) and sends
// it the frames the main thread hands over, in the format of
// preview_format.h. The main thread never waits on the socket: a frame handed
// over while the previous one is still going out is dropped. No GL.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PreviewServer {
public:
    PreviewServer() = default;
    ~PreviewServer();
    PreviewServer(const PreviewServer&) = delete;
    PreviewServer& operator=(const PreviewServer&) = delete;

    // Listens on 127.0.0.1:`port` (0: a free port) and starts the thread.
    // False with `error` in words when the port cannot be had.
    bool open(int port, std::string& error);
    int port() const { return port_; }
    // A client is connected and the last frame has gone out: the next one
    // would be sent. What the main thread asks before reading pixels back.
    bool wants_frame() const { return connected_.load() && !busy_.load(); }
    // A client is connected: worth starting a read that is handed over a
    // frame later (by then the frame before has long gone out).
    bool watched() const { return connected_.load(); }
    // Hands over a frame: `bgra` holds width * height pixels as GL reads them
    // (rows from the bottom); it is swapped with a buffer of the server's, so
    // no pixel is copied on the caller's thread. Dropped when no frame is wanted.
    void submit(std::vector<uint8_t>& bgra, int width, int height, float time, int state);
    // Stops the thread and closes the sockets.
    void close();
    // Frames sent whole since open (for traces and tests).
    unsigned sent() const { return sent_.load(); }

private:
    void run();
    void accept_client();
    void drop_client();
    bool send_frame();

    int listen_fd_ = -1;
    int client_fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<bool> running_{false};
    std::atomic<bool> connected_{false};
    std::atomic<bool> busy_{false};  // a frame is waiting or going out
    std::atomic<unsigned> sent_{0};
    // The frame handed over (guarded by mutex_ while busy_ is being set).
    std::vector<uint8_t> bgra_;
    int width_ = 0, height_ = 0;
    float time_ = 0;
    int state_ = 0;
    uint32_t sequence_ = 0;     // frames sent to the current client
    std::vector<uint8_t> out_;  // header and RGB rows, the thread's own
};
