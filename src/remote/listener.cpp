// The slave-mode listener thread: accepts connections, gathers each one's
// message, hands messages over one at a time and sends the replies back.
#include "remote/listener.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

constexpr int CLOSE_WAIT_MS = 2000;  // after a reply: time for the peer to read and close
constexpr int RETRY_MS = 10;         // an event that could not be delivered is offered again

int ms_until(Clock::time_point now, Clock::time_point when) {
    if (when <= now) return 0;
    return static_cast<int>(std::chrono::duration_cast<Ms>(when - now).count()) + 1;
}

std::string errno_text(int error) { return strerror(error); }

}  // namespace

// One connection's life: Reading gathers bytes into `in`, Queued waits in the run queue, InFlight
// has been posted, Sending writes `out`, Closing drains after the write side is shut. `serial`
// comes from a per-run counter and tells apart connections that reused an fd.
struct Listener::Connection {
    enum State { Reading, Queued, InFlight, Sending, Closing };
    int fd = -1;
    unsigned serial = 0;
    State state = Reading;
    std::string in;
    bool too_long = false;
    // opened drives the idle deadline, first_byte the message deadline, last_byte the quiet gap,
    // overflow_at the too-long wait; send_start times both sending and the close wait.
    Clock::time_point opened, first_byte, last_byte, overflow_at, send_start;
    std::string out;
    size_t sent = 0;
};

Listener::Listener(ListenerLimits limits) : limits_(limits) {}

Listener::~Listener() { stop(); }

// Tries each address getaddrinfo returns until bind and listen both succeed; `error` keeps the
// last failure. The port is read back with getsockname, so opening port 0 records the port the
// kernel chose.
bool Listener::open(const std::string& address, int port, std::string& error) {
    if (port < 0 || port > 65535) {
        error = "port out of range";
        return false;
    }
    if (address.empty()) {  // never "every network" by omission
        error = "no address given";
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int rc = getaddrinfo(address.c_str(), service.c_str(), &hints, &found);
    if (rc != 0) {
        error = gai_strerror(rc);
        return false;
    }
    int fd = -1;
    for (addrinfo* a = found; a; a = a->ai_next) {
        // Non-blocking, so a spurious readiness never stalls the thread in accept.
        fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            error = errno_text(errno);
            continue;
        }
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && listen(fd, SOMAXCONN) == 0) {
            sockaddr_storage bound{};
            socklen_t length = sizeof bound;
            if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
                char host[NI_MAXHOST], serv[NI_MAXSERV];
                if (getnameinfo(reinterpret_cast<sockaddr*>(&bound), length, host, sizeof host, serv, sizeof serv,
                                NI_NUMERICHOST | NI_NUMERICSERV) == 0)
                    port_ = atoi(serv);
            }
            break;
        }
        error = errno_text(errno);
        close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    if (fd < 0) return false;
    listen_fd_ = fd;
    return true;
}

// The pipe and post_ must exist before the thread runs, since run polls the pipe and calls post_
// at once. When the thread cannot start, the pipe stays open until stop, which the destructor also
// calls.
bool Listener::start(Post post, std::string& error) {
    if (pipe2(wake_pipe_, O_NONBLOCK | O_CLOEXEC) != 0) {
        error = errno_text(errno);
        return false;
    }
    post_ = std::move(post);
    stopping_ = false;
    try {
        thread_ = std::thread(&Listener::run, this);
    } catch (const std::system_error& e) {
        error = e.what();
        return false;
    }
    return true;
}

// A byte on the pipe ends the thread's poll early so it picks up new replies or stopping_; the
// non-blocking write never stalls the caller.
void Listener::wake() {
    if (wake_pipe_[1] < 0) return;
    const char byte = 1;
    ssize_t written = write(wake_pipe_[1], &byte, 1);
    (void)written;  // a full pipe is already a pending wake-up
}

// Queued under the mutex; the thread takes the whole batch at the start of its next round.
void Listener::reply(int connection, unsigned serial, std::string text) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        replies_.push_back(Reply{connection, serial, std::move(text), -1});
    }
    wake();
}

void Listener::defer(int connection, unsigned serial, int delay_ms) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A negative delay becomes 0, since -1 marks a real reply.
        replies_.push_back(Reply{connection, serial, std::string(), delay_ms < 0 ? 0 : delay_ms});
    }
    wake();
}

// The flag is set under the mutex and the thread woken, so it leaves at its next round;
// descriptors are closed only after join, so the thread never polls a closed one.
void Listener::stop() {
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake();
        thread_.join();
    }
    for (int& fd : wake_pipe_) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    if (listen_fd_ >= 0) close(listen_fd_);
    listen_fd_ = -1;
}

// Each round: apply replies, retry refused events, post the next queued message, build the poll
// set, poll, accept, serve ready sockets, check deadlines, erase dropped connections. At most one
// message is in flight at a time.
void Listener::run() {
    std::vector<std::unique_ptr<Connection>> conns;
    std::deque<unsigned> queue;         // serials of whole messages, oldest first
    std::deque<NetEvent> undelivered;   // other events waiting to be delivered
    bool in_flight = false;
    unsigned serial_counter = 0;
    // next_post holds back posting after a deferral or a refused post; accept_pause holds back
    // accepting after a resource error.
    Clock::time_point next_post = Clock::now(), accept_pause = Clock::now();
    std::vector<pollfd> fds;
    std::vector<Connection*> polled;
    char buffer[65536];

    auto find = [&](unsigned serial) -> Connection* {
        for (auto& c : conns)
            if (c->serial == serial) return c.get();
        return nullptr;
    };
    // Only closes: the Connection is erased at the end of the round by its fd of -1, so pointers
    // in `polled` stay valid until then.
    auto drop = [&](Connection* c) {
        close(c->fd);
        c->fd = -1;
    };
    // Refused events keep their order and are offered again each round.
    auto deliver = [&](NetEvent e) {
        if (!post_(e)) undelivered.push_back(std::move(e));
    };
    auto event_for = [](NetEventKind kind, const Connection* c, std::string text) {
        NetEvent e;
        e.kind = kind;
        e.connection = c->fd;
        e.serial = c->serial;
        e.text = std::move(text);
        return e;
    };

    for (;;) {
        Clock::time_point now = Clock::now();
        std::vector<Reply> replies;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) break;
            replies.swap(replies_);
        }
        // Matched by serial and fd; a reply for a dropped connection or one not in flight, such as
        // a second reply to the same message, is ignored.
        for (Reply& r : replies) {
            Connection* c = find(r.serial);
            if (!c || c->fd != r.connection || c->state != Connection::InFlight) continue;
            in_flight = false;
            if (r.defer_ms >= 0) {
                c->state = Connection::Queued;
                // Pushed to the front so the deferred message goes before any later one; next_post
                // delays all posting.
                queue.push_front(c->serial);
                next_post = now + Ms(r.defer_ms);
                continue;
            }
            c->in.clear();
            // The message is not needed once answered.
            c->in.shrink_to_fit();
            c->out = std::move(r.text);
            c->sent = 0;
            c->state = Connection::Sending;
            c->send_start = now;
        }
        while (!undelivered.empty() && post_(undelivered.front())) undelivered.pop_front();
        if (!in_flight && !queue.empty() && now >= next_post) {
            Connection* c = find(queue.front());
            // A serial whose connection is gone is discarded.
            if (!c) {
                queue.pop_front();
            } else {
                NetEvent e = event_for(NetEventKind::Receive, c, c->in);
                e.too_long = c->too_long;
                if (post_(e)) {
                    queue.pop_front();
                    c->state = Connection::InFlight;
                    in_flight = true;
                } else {
                    // Not popped: the same message is offered again after RETRY_MS.
                    next_post = now + Ms(RETRY_MS);
                }
            }
        }

        // What to wait for, and until when.
        fds.clear();
        polled.clear();
        // The wake pipe is always index 0 and the listening socket index 1 only while accepting;
        // connection entries follow from first_conn.
        fds.push_back(pollfd{wake_pipe_[0], POLLIN, 0});
        // At connections_max the listening socket is left out of the poll, so further peers wait
        // in the kernel backlog.
        const bool accepting = listen_fd_ >= 0 && static_cast<int>(conns.size()) < limits_.connections_max &&
                               now >= accept_pause;
        if (accepting) fds.push_back(pollfd{listen_fd_, POLLIN, 0});
        // -1 blocks until a descriptor is ready; `until` keeps the earliest deadline.
        int timeout = -1;
        auto until = [&](Clock::time_point when) {
            const int ms = ms_until(now, when);
            if (timeout < 0 || ms < timeout) timeout = ms;
        };
        if (!undelivered.empty()) until(now + Ms(RETRY_MS));
        if (!in_flight && !queue.empty()) until(next_post);
        if (listen_fd_ >= 0 && !accepting && now < accept_pause) until(accept_pause);
        for (auto& c : conns) {
            short events = 0;
            switch (c->state) {
                case Connection::Reading:
                    events = POLLIN;
                    // These deadlines are the ones checked after the poll.
                    if (c->in.empty() && !c->too_long) {
                        until(c->opened + Ms(limits_.idle_ms));
                    } else {
                        until(c->last_byte + Ms(limits_.quiet_ms));
                        until(c->first_byte + Ms(limits_.message_ms));
                        if (c->too_long) until(c->overflow_at + Ms(limits_.idle_ms));
                    }
                    break;
                case Connection::Sending:
                    events = POLLOUT;
                    until(c->send_start + Ms(limits_.send_ms));
                    break;
                case Connection::Closing:
                    events = POLLIN;
                    until(c->send_start + Ms(CLOSE_WAIT_MS));
                    break;
                // Queued and InFlight are not polled; their further bytes wait in the kernel.
                default:
                    break;
            }
            if (events) {
                fds.push_back(pollfd{c->fd, events, 0});
                polled.push_back(c.get());
            }
        }

        const int ready = poll(fds.data(), fds.size(), timeout);
        // A poll failure other than EINTR ends the loop; the connections are then closed below.
        if (ready < 0 && errno != EINTR) break;
        now = Clock::now();

        if (fds[0].revents & POLLIN) {
            // Drains every byte, since any number of wake-ups means one round.
            while (read(wake_pipe_[0], buffer, sizeof buffer) > 0) {
            }
        }
        if (accepting && (fds[1].revents & POLLIN)) {
            // Accepts until EAGAIN or the limit; new connections are not in `polled`, so they are
            // first served next round.
            while (static_cast<int>(conns.size()) < limits_.connections_max) {
                const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0) {
                    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
                        accept_pause = now + Ms(100);  // out of descriptors or memory: try again later
                    break;
                }
                auto c = std::make_unique<Connection>();
                c->fd = fd;
                c->serial = ++serial_counter;
                c->opened = c->last_byte = now;
                conns.push_back(std::move(c));
            }
        }

        const size_t first_conn = accepting ? 2 : 1;
        for (size_t i = 0; i < polled.size(); i++) {
            Connection* c = polled[i];
            const short revents = fds[first_conn + i].revents;
            if (c->state == Connection::Reading && revents) {
                // A few reads per round, so that one fast sender cannot hold the thread.
                for (int round = 0; round < 16; round++) {
                    // At most 16 reads of 64 KiB, so about 1 MiB per connection per round.
                    const ssize_t n = read(c->fd, buffer, sizeof buffer);
                    if (n > 0) {
                        if (c->in.empty() && !c->too_long) c->first_byte = now;
                        c->last_byte = now;
                        if (!c->too_long) {
                            c->in.append(buffer, static_cast<size_t>(n));
                            // Cut to exactly message_max; later bytes are still read but
                            // discarded, so a too-long message keeps its start.
                            if (c->in.size() > limits_.message_max) {
                                c->too_long = true;
                                c->overflow_at = now;
                                c->in.resize(limits_.message_max);
                            }
                        }
                        continue;
                    }
                    if (n == 0) {
                        // EOF before any byte reports Close; EOF after bytes is the peer's
                        // half-close and ends the message.
                        if (c->in.empty() && !c->too_long) {
                            deliver(event_for(NetEventKind::Close, c, ""));
                            drop(c);
                        } else {
                            c->state = Connection::Queued;
                            queue.push_back(c->serial);
                        }
                    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                        deliver(event_for(NetEventKind::Error, c, errno_text(errno)));
                        drop(c);
                    }
                    break;
                }
            } else if (c->state == Connection::Sending && revents) {
                while (c->sent < c->out.size()) {
                    const ssize_t n = send(c->fd, c->out.data() + c->sent, c->out.size() - c->sent, MSG_NOSIGNAL);
                    if (n > 0) {
                        c->sent += static_cast<size_t>(n);
                        continue;
                    }
                    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                        deliver(event_for(NetEventKind::SendFailed, c, errno_text(errno)));
                        drop(c);
                    }
                    break;
                }
                // Also reached at once for an empty reply. Shutting the write side lets the peer
                // see EOF; Closing then waits up to CLOSE_WAIT_MS for it to close.
                if (c->fd >= 0 && c->sent == c->out.size()) {
                    shutdown(c->fd, SHUT_WR);
                    c->out.clear();
                    c->out.shrink_to_fit();
                    c->state = Connection::Closing;
                    c->send_start = now;
                }
            } else if (c->state == Connection::Closing && revents) {
                ssize_t n;
                while ((n = read(c->fd, buffer, sizeof buffer)) > 0) {
                }
                // 0 is the peer's close; errno is only tested when the read failed.
                if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) drop(c);
            }
        }

        // Deadlines.
        for (auto& c : conns) {
            if (c->fd < 0) continue;
            // Order matters: a slow message without overflow is an Error and dropped at
            // message_ms, while a too-long one is queued at that point, or at the quiet gap or
            // idle_ms after overflow, so its start is still answered.
            if (c->state == Connection::Reading) {
                if (c->in.empty() && !c->too_long) {
                    if (now >= c->opened + Ms(limits_.idle_ms)) drop(c.get());  // idle: not a peer close
                } else if (!c->too_long && now >= c->first_byte + Ms(limits_.message_ms)) {
                    deliver(event_for(NetEventKind::Error, c.get(),
                                      "message not whole " + std::to_string(limits_.message_ms) +
                                          " ms after its first byte"));
                    drop(c.get());
                } else if (now >= c->last_byte + Ms(limits_.quiet_ms) ||
                           (c->too_long && now >= c->overflow_at + Ms(limits_.idle_ms)) ||
                           (c->too_long && now >= c->first_byte + Ms(limits_.message_ms))) {
                    c->state = Connection::Queued;
                    queue.push_back(c->serial);
                }
            } else if (c->state == Connection::Sending && now >= c->send_start + Ms(limits_.send_ms)) {
                deliver(event_for(NetEventKind::SendFailed, c.get(), "the peer did not take the reply"));
                drop(c.get());
            } else if (c->state == Connection::Closing && now >= c->send_start + Ms(CLOSE_WAIT_MS)) {
                drop(c.get());
            }
        }
        // Dropped connections are erased only here, after every use of `polled` this round.
        conns.erase(std::remove_if(conns.begin(), conns.end(), [](const auto& c) { return c->fd < 0; }),
                    conns.end());
    }
    // Queued and in-flight messages are discarded with their sockets, without events.
    for (auto& c : conns) {
        if (c->fd >= 0) close(c->fd);
    }
}
