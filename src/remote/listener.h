// The slave-mode listener: a thread owning plain POSIX sockets that turns
// connections into whole messages and sends the replies it is given.
//
// One message per connection: every byte received until the peer half-closes
// its side or no byte arrives for `quiet_ms`. The listener hands messages to
// the engine one at a time (the next one only after the previous reply came
// back), sends each reply, and closes the connection. The engine never waits
// on a socket: a peer that does not read its reply only holds its own
// connection, until `send_ms` passes; a peer that sends slowly only until
// `message_ms` passes.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ListenerLimits {
    size_t message_max = 1u << 20;  // bytes; a longer message is answered without being run
    int quiet_ms = 50;              // a message ends when no byte arrives for this long
    int message_ms = 2000;          // a message not whole this long after its first byte is dropped
                                    // with its connection (a trickle cannot hold a slot)
    int idle_ms = 10000;            // a connection that sends nothing is closed after this
    int send_ms = 10000;            // a reply the peer does not take is dropped after this
    int connections_max = 16;       // open at once; more wait in the backlog
};

enum class NetEventKind {
    Error,       // `text`: what failed on the connection (it is closed)
    Receive,     // `text`: the whole message, or its start when `too_long`
    Close,       // the peer closed without sending anything
    SendFailed,  // `text`: why the reply could not be sent (the connection is closed)
};

struct NetEvent {
    NetEventKind kind = NetEventKind::Error;
    int connection = 0;  // the socket's descriptor, for traces and replies
    unsigned serial = 0; // tells apart connections that reused a descriptor
    std::string text;
    bool too_long = false;
};

class Listener {
public:
    // Delivers an event from the listener thread; returns false when it could
    // not be delivered (it is offered again a little later).
    using Post = std::function<bool(const NetEvent&)>;

    explicit Listener(ListenerLimits limits = {});
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Binds and listens (numeric or local host address; an empty one is
    // refused rather than taken as every network). False with `error`
    // set when that fails.
    bool open(const std::string& address, int port, std::string& error);
    // The port actually bound (useful after opening port 0).
    int port() const { return port_; }
    bool listening() const { return listen_fd_ >= 0; }
    // Starts the thread; false with `error` set when it cannot.
    bool start(Post post, std::string& error);
    // The reply to a Receive event; any thread. The connection is closed once
    // it is sent.
    void reply(int connection, unsigned serial, std::string text);
    // Gives a Receive event back unanswered: the same message is delivered
    // again after `delay_ms`, before any later one. Any thread.
    void defer(int connection, unsigned serial, int delay_ms);
    // Stops the thread and closes every socket.
    void stop();

private:
    struct Connection;
    void run();
    void wake();

    ListenerLimits limits_;
    int listen_fd_ = -1;
    int wake_pipe_[2] = {-1, -1};
    int port_ = 0;
    Post post_;
    std::thread thread_;
    std::mutex mutex_;
    struct Reply {
        int connection;
        unsigned serial;
        std::string text;
        int defer_ms;  // -1: `text` is the reply; else deliver the message again after this
    };
    std::vector<Reply> replies_;  // guarded by mutex_
    bool stopping_ = false;       // guarded by mutex_
};
