// The preview channel's sender thread: accept, wait for a frame, convert it
// to RGB rows from the top, send it whole, and again.
#include "remote/preview_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "remote/preview_format.h"

namespace {

constexpr int POLL_MS = 50;         // how soon the thread sees a new client or a close
constexpr int SEND_TIMEOUT_MS = 2000;  // a client that takes no byte for this long is dropped

}  // namespace

PreviewServer::~PreviewServer() { close(); }

bool PreviewServer::open(int port, std::string& error) {
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) {
        error = strerror(errno);
        return false;
    }
    const int yes = 1;
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only, whatever the slave address
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listen_fd_, 4) != 0) {
        error = strerror(errno);
        ::close(listen_fd_);
        listen_fd_ = -1;
        return false;
    }
    socklen_t len = sizeof a;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
}

void PreviewServer::close() {
    if (!running_.exchange(false)) return;
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    drop_client();
    if (listen_fd_ >= 0) ::close(listen_fd_);
    listen_fd_ = -1;
}

void PreviewServer::submit(std::vector<uint8_t>& bgra, int width, int height, float time, int state) {
    if (!wants_frame() || width <= 0 || height <= 0 || bgra.size() < static_cast<size_t>(width) * height * 4) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bgra_.swap(bgra);
        width_ = width;
        height_ = height;
        time_ = time;
        state_ = state;
        busy_ = true;
    }
    wake_.notify_one();
}

void PreviewServer::accept_client() {
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    drop_client();  // the newer client wins: a studio that restarted
    const timeval timeout{SEND_TIMEOUT_MS / 1000, (SEND_TIMEOUT_MS % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    const int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    client_fd_ = fd;
    sequence_ = 0;
    busy_ = false;
    connected_ = true;
}

void PreviewServer::drop_client() {
    connected_ = false;
    if (client_fd_ >= 0) ::close(client_fd_);
    client_fd_ = -1;
}

bool PreviewServer::send_frame() {
    int width, height;
    PreviewHeader h;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        width = width_;
        height = height_;
        h.time = time_;
        h.state = state_;
        const size_t rgb = static_cast<size_t>(width) * height * 3;
        out_.resize(PREVIEW_HEADER_SIZE + rgb);
        preview_rgb_from_bgra(bgra_.data(), width, height, out_.data() + PREVIEW_HEADER_SIZE);
    }
    h.width = width;
    h.height = height;
    h.sequence = sequence_;
    h.bytes = static_cast<uint32_t>(out_.size() - PREVIEW_HEADER_SIZE);
    uint8_t header[PREVIEW_HEADER_SIZE];
    preview_header_write(h, header);
    memcpy(out_.data(), header, PREVIEW_HEADER_SIZE);
    size_t done = 0;
    while (done < out_.size()) {
        const ssize_t n = send(client_fd_, out_.data() + done, out_.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    sequence_++;
    sent_++;
    return true;
}

void PreviewServer::run() {
    while (running_) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {client_fd_, POLLIN, 0}};
        const int count = client_fd_ >= 0 ? 2 : 1;
        poll(fds, static_cast<nfds_t>(count), count == 2 ? 0 : POLL_MS);
        if (fds[0].revents & POLLIN) accept_client();
        if (count == 2 && client_fd_ >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            // A client has nothing to say: what it sends is read and dropped;
            // its end of the stream is the end of the connection.
            char sink[256];
            const ssize_t n = recv(client_fd_, sink, sizeof sink, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) drop_client();
        }
        if (client_fd_ < 0) continue;
        {
            // Waits for the next frame, waking now and then to look at the sockets.
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait_for(lock, std::chrono::milliseconds(POLL_MS), [this] { return busy_.load() || !running_; });
        }
        if (!busy_ || !running_) continue;
        if (!send_frame()) drop_client();
        busy_ = false;
    }
}
