// One exchange with an engine in slave mode.
#include "client.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

// Fields are joined in order with "::" and nothing is escaped: token "1", kind "command", verb
// "startTime" and args {"4"} give "1::command::startTime::4"; with no args the message ends at the
// verb.
std::string remote_message(const std::string& token, const std::string& kind, const std::string& verb,
                           const std::vector<std::string>& args) {
    std::string message = token + "::" + kind + "::" + verb;
    for (const std::string& a : args) message += "::" + a;
    return message;
}

std::string remote_field_problem(const std::string& field) {
    if (field.empty()) return "is empty (empty fields are dropped, so the next one would take its place)";
    const size_t colon = field.find(':');
    if (colon != std::string::npos) {
        int line = 1;
        for (size_t i = 0; i < colon; i++) line += field[i] == '\n';
        return "holds ':' on line " + std::to_string(line) +
               " (the protocol separates fields with ':', so it cannot carry one)";
    }
    if (field.find('\0') != std::string::npos) return "holds a NUL byte (a message is text)";
    return "";
}

// The reply must begin with the token and "::". After that, four fields are taken, each ended by
// "::", and everything after the fourth goes whole into error, "::" included. For example,
// "1::OK::60::1::12.5::" with token "1" gives status OK, fps 60, state 1, time 12.5 and an empty
// error. Fields already filled stay in out when false is returned.
bool remote_reply_parse(const std::string& token, const std::string& reply, RemoteReply& out) {
    const std::string head = token + "::";
    if (reply.compare(0, head.size(), head) != 0) return false;
    size_t pos = head.size();
    std::string* parts[] = {&out.status, &out.fps, &out.state, &out.time};
    for (std::string* part : parts) {
        const size_t end = reply.find("::", pos);
        if (end == std::string::npos) return false;
        *part = reply.substr(pos, end - pos);
        pos = end + 2;
    }
    out.error = reply.substr(pos);
    return out.status == "OK" || out.status == "NOK";
}

namespace {

using Clock = std::chrono::steady_clock;

// Once the deadline has passed, the result is clamped at 0. This way poll never gets a negative
// timeout, which it would take as waiting forever.
int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Connects within the deadline; -1 with `error` set otherwise.
int connect_to(const std::string& address, int port, Clock::time_point deadline, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (rc != 0) {
        error = address + ": " + gai_strerror(rc);
        return -1;
    }
    int fd = -1;
    // Each resolved address is tried until one connects. On failure, error keeps the reason from
    // the last address tried.
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            error = strerror(errno);
            continue;
        }
        if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            int err = errno;
            if (err == EINPROGRESS) {
                pollfd p{fd, POLLOUT, 0};
                // Preset so that a poll that times out or fails counts as a timeout. When poll
                // reports the socket writable, SO_ERROR replaces it with the real result, which is
                // 0 on success.
                err = ETIMEDOUT;
                if (poll(&p, 1, remaining_ms(deadline)) == 1) {
                    socklen_t len = sizeof err;
                    getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
                }
            }
            if (err != 0) {
                error = strerror(err);
                close(fd);
                fd = -1;
            }
        }
    }
    freeaddrinfo(found);
    return fd;
}

}  // namespace

ExchangeResult remote_exchange(const std::string& address, int port, const std::string& message,
                               std::string& reply, std::string& error, int timeout_ms) {
    reply.clear();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // The connect has its own five-second limit. The time it takes still counts against the
    // overall deadline computed above.
    const int fd = connect_to(address, port, Clock::now() + std::chrono::milliseconds(5000), error);
    if (fd < 0) {
        error = "cannot connect to " + address + ":" + std::to_string(port) + ": " + error;
        return ExchangeResult::CannotConnect;
    }
    // Send and read together, so that a long message and its reply never wait on each other.
    size_t sent = 0;
    bool half_closed = false, closed = false;
    char buffer[65536];
    while (!closed) {
        // Once every byte is sent, SHUT_WR tells the engine the message is complete. An empty
        // message is half-closed on the first pass.
        if (!half_closed && sent == message.size()) {
            shutdown(fd, SHUT_WR);
            half_closed = true;
        }
        pollfd p{fd, static_cast<short>(POLLIN | (half_closed ? 0 : POLLOUT)), 0};
        const int left = remaining_ms(deadline);
        if (left == 0 || poll(&p, 1, left) == 0) {
            error = "no reply in time";
            break;
        }
        // POLLHUP and POLLERR also lead to a read, and its 0 or error result then ends the loop.
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0) {
                reply.append(buffer, static_cast<size_t>(n));
            } else if (n == 0) {
                closed = true;
            } else if (errno != EAGAIN && errno != EINTR) {
                error = strerror(errno);
                break;
            }
        }
        if (!half_closed && (p.revents & POLLOUT)) {
            // MSG_NOSIGNAL turns a send on a connection the engine has closed into an error
            // return, rather than a SIGPIPE that would end the process.
            const ssize_t n = send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<size_t>(n);
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                // The engine may answer early (a message too long) and stop reading.
                half_closed = true;
            }
        }
    }
    close(fd);
    // Reaching here without closed means the loop stopped on the deadline or a read error. A
    // partial reply still returns Ok with error set, and the caller's parse decides whether it is
    // usable.
    if (!closed) {
        if (error.empty()) error = "the connection broke";
        return reply.empty() ? ExchangeResult::NoReply : ExchangeResult::Ok;
    }
    if (reply.empty()) {
        error = "the engine closed the connection without a reply";
        return ExchangeResult::NoReply;
    }
    return ExchangeResult::Ok;
}
