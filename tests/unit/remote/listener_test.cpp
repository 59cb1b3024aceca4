// The listener thread over real loopback sockets, with short limits: how a
// message ends, what each kind of peer produces, one message at a time, and
// peers that misbehave.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "remote/listener.h"

namespace {

using Clock = std::chrono::steady_clock;

// The listener's callback pushes each event into the deque under the mutex and wakes waiters.
// next() then hands events to the test in arrival order, and quiet_for() checks that none arrive.
struct ListenerTest : ::testing::Test {
    ListenerLimits limits;
    std::unique_ptr<Listener> listener;
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<NetEvent> events;

    void SetUp() override {
        // With these limits a message ends after 50 ms without a byte, and a silent connection is
        // dropped after 400 ms. Sends get 400 ms, at most two connections are open at once, and a
        // message is kept to 1000 bytes.
        limits.quiet_ms = 50;
        limits.idle_ms = 400;
        limits.send_ms = 400;
        limits.connections_max = 2;
        limits.message_max = 1000;
    }
    void TearDown() override {
        // Stops the listener thread before the members are destroyed. Members go in reverse order
        // of declaration, so events, cv and mutex, which the callback uses, would be gone before
        // listener.
        if (listener) listener->stop();
    }
    void start() {
        listener = std::make_unique<Listener>(limits);
        std::string error;
        // Port 0 lets the system choose a port, and port() then reports the port that was bound.
        ASSERT_TRUE(listener->open("127.0.0.1", 0, error)) << error;
        ASSERT_GT(listener->port(), 0);
        ASSERT_TRUE(listener->start(
            [this](const NetEvent& e) {
                std::lock_guard<std::mutex> lock(mutex);
                events.push_back(e);
                cv.notify_all();
                return true;
            },
            error))
            << error;
    }
    // The next event, or one of kind Error with text "none" after the wait.
    NetEvent next(int wait_ms = 3000) {
        std::unique_lock<std::mutex> lock(mutex);
        if (!cv.wait_for(lock, std::chrono::milliseconds(wait_ms), [this] { return !events.empty(); })) {
            NetEvent none;
            none.text = "none";
            return none;
        }
        NetEvent e = events.front();
        events.pop_front();
        return e;
    }
    // True when no event arrives within ms milliseconds.
    bool quiet_for(int ms) {
        std::unique_lock<std::mutex> lock(mutex);
        return !cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !events.empty(); });
    }
    int connect_client() {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(listener->port()));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        return fd;
    }
    static void send_all(int fd, const std::string& text) {
        size_t sent = 0;
        while (sent < text.size()) {
            // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising
            // SIGPIPE, which would end the test process.
            const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            ASSERT_GT(n, 0);
            sent += static_cast<size_t>(n);
        }
    }
    // Whether something (or the end) can be read within `wait_ms`.
    static bool poll_in(int fd, int wait_ms) {
        // poll returns 1 when data or the end of the stream can be read.
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, wait_ms) == 1;
    }
    // Everything until the listener closes; "<timeout>" when it does not.
    static std::string read_all(int fd, int wait_ms = 3000) {
        std::string out;
        char buf[4096];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, wait_ms) != 1) return "<timeout>";
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            // Zero is an orderly close and a negative value is an error. Both end the read with
            // whatever came before.
            if (n <= 0) return out;
            out.append(buf, static_cast<size_t>(n));
        }
    }
};

}  // namespace

TEST_F(ListenerTest, HalfClosedMessageArrivesWholeAndGetsItsReply) {
    // Raised so that the 20000-byte message below is not cut at the usual 1000 bytes.
    limits.message_max = 1u << 20;
    start();
    const int fd = connect_client();
    std::string message = "t::section::new::";
    while (message.size() < 20000) message += "[image]\nid a\nstart 0\nend 1\n";
    send_all(fd, message);
    // Closing only the write side ends the message at once, without the quiet time. The socket can
    // still read the reply.
    shutdown(fd, SHUT_WR);
    NetEvent e = next();
    ASSERT_EQ(e.kind, NetEventKind::Receive) << e.text;
    EXPECT_EQ(e.text, message);
    EXPECT_FALSE(e.too_long);
    listener->reply(e.connection, e.serial, "the reply");
    // read_all returns only when the listener closes the connection, so this also checks that the
    // connection closes after the reply.
    EXPECT_EQ(read_all(fd), "the reply");
    close(fd);
}

TEST_F(ListenerTest, MessageEndsWhenNoByteArrivesForTheQuietTime) {
    start();
    const int fd = connect_client();
    send_all(fd, "1::command::");
    // A 10 ms gap is under the 50 ms quiet time, so both sends join into one message.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    send_all(fd, "ping");
    const auto t0 = Clock::now();
    NetEvent e = next();
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    ASSERT_EQ(e.kind, NetEventKind::Receive);
    EXPECT_EQ(e.text, "1::command::ping");
    // The message ends only after 50 ms without a byte. 40 leaves room for timer slack.
    EXPECT_GE(waited, 40);
    listener->reply(e.connection, e.serial, "ok");
    EXPECT_EQ(read_all(fd), "ok");
    close(fd);
}

TEST_F(ListenerTest, PeerThatClosesWithoutSendingIsACloseAndIdleIsNot) {
    start();
    // A peer that connects and closes without sending must give a Close event.
    close(connect_client());
    EXPECT_EQ(next().kind, NetEventKind::Close);
    // Connected and silent: closed by the listener after the idle time, no event.
    const int fd = connect_client();
    // After the 400 ms idle time the listener closes the silent connection. The read sees an empty
    // stream, not "<timeout>", and quiet_for shows that no event was produced.
    EXPECT_EQ(read_all(fd, 3000), "");
    EXPECT_TRUE(quiet_for(100));
    close(fd);
}

TEST_F(ListenerTest, ResetIsAnErrorNotAClose) {
    start();
    const int fd = connect_client();
    // Linger on with a zero timeout makes close() send a reset instead of an orderly end, which
    // the listener reports as an Error.
    linger l{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close(fd);
    NetEvent e = next();
    EXPECT_EQ(e.kind, NetEventKind::Error);
    EXPECT_NE(e.text, "none");
}

TEST_F(ListenerTest, TooLongMessageKeepsItsStartAndIsAnswered) {
    start();
    const int fd = connect_client();
    // 5005 bytes against message_max 1000: the event keeps the first 1000 bytes, including the
    // "tok::" token, and sets too_long.
    send_all(fd, "tok::" + std::string(5000, 'x'));
    shutdown(fd, SHUT_WR);
    NetEvent e = next();
    ASSERT_EQ(e.kind, NetEventKind::Receive);
    EXPECT_TRUE(e.too_long);
    EXPECT_EQ(e.text.size(), limits.message_max);
    EXPECT_EQ(e.text.substr(0, 5), "tok::");
    listener->reply(e.connection, e.serial, "too long");
    EXPECT_EQ(read_all(fd), "too long");
    close(fd);
}

TEST_F(ListenerTest, OneMessageAtATimeAndAtMostTheConnectionLimitOpen) {
    start();
    int fds[3];
    for (int i = 0; i < 3; i++) {
        fds[i] = connect_client();  // the third waits in the backlog
        send_all(fds[i], "m" + std::to_string(i));
        shutdown(fds[i], SHUT_WR);
    }
    NetEvent first = next();
    ASSERT_EQ(first.kind, NetEventKind::Receive);
    // The second connection's message is whole, but no event comes until the first one is
    // answered.
    EXPECT_TRUE(quiet_for(200));  // the second waits for the first reply
    // "m0" gets the reply "r0" and so on, so each client can check that it got the answer to its
    // own message.
    listener->reply(first.connection, first.serial, "r" + first.text.substr(1));
    NetEvent second = next();
    ASSERT_EQ(second.kind, NetEventKind::Receive);
    EXPECT_NE(second.text, first.text);
    listener->reply(second.connection, second.serial, "r" + second.text.substr(1));
    NetEvent third = next();
    ASSERT_EQ(third.kind, NetEventKind::Receive);
    listener->reply(third.connection, third.serial, "r" + third.text.substr(1));
    for (int i = 0; i < 3; i++) {
        // Whatever order the listener took them in, each socket must get the reply made from its
        // own message.
        EXPECT_EQ(read_all(fds[i]), "r" + std::to_string(i));
        close(fds[i]);
    }
}

TEST_F(ListenerTest, PeerThatNeverReadsOnlyHoldsItsOwnConnection) {
    start();
    const int stuck = connect_client();
    int small = 1024;
    // A small receive buffer on a peer that never reads makes the huge reply fill the socket
    // buffers, so the listener's send cannot finish.
    setsockopt(stuck, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    send_all(stuck, "big");
    shutdown(stuck, SHUT_WR);
    NetEvent e = next();
    ASSERT_EQ(e.kind, NetEventKind::Receive);
    // 32u << 20 is 33554432 bytes, far more than the buffers can hold.
    listener->reply(e.connection, e.serial, std::string(32u << 20, 'r'));
    // Another client is served while the first one's reply is stuck.
    const int other = connect_client();
    send_all(other, "ping");
    shutdown(other, SHUT_WR);
    NetEvent e2 = next();
    ASSERT_EQ(e2.kind, NetEventKind::Receive);
    EXPECT_EQ(e2.text, "ping");
    listener->reply(e2.connection, e2.serial, "pong");
    EXPECT_EQ(read_all(other), "pong");
    close(other);
    // The stuck reply ends as a SendFailed event, and it comes only after the other client has
    // been served.
    NetEvent failed = next();
    EXPECT_EQ(failed.kind, NetEventKind::SendFailed);
    close(stuck);
}

TEST_F(ListenerTest, TricklingPeersAreCutAtTheMessageDeadlineAndAPingIsServed) {
    // Both connections taken by peers sending a byte every 20 ms (never quiet
    // long enough to end a message); a ping waits in the backlog.
    limits.message_ms = 300;
    // With message_ms at 300, a message that is not whole 300 ms after its first byte is cut, even
    // though it is never quiet for 50 ms.
    start();
    std::atomic<bool> stop{false};
    // Stays -1 until its trickler sees the connection cut. It then holds the milliseconds since
    // that trickler started.
    long cut_ms[2] = {-1, -1};
    std::vector<std::thread> tricklers;
    for (int i = 0; i < 2; i++) {
        const int fd = connect_client();
        tricklers.emplace_back([fd, i, &stop, &cut_ms] {
            const auto t0 = Clock::now();
            char byte = 0;
            while (!stop) {
                // A cut shows up as a failed send, or as a read that returns end of stream or an
                // error. The 20 ms poll also paces the sends to one byte per 20 ms.
                if (send(fd, "x", 1, MSG_NOSIGNAL) != 1 || (poll_in(fd, 20) && recv(fd, &byte, 1, 0) <= 0)) {
                    cut_ms[i] = static_cast<long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
                    break;
                }
            }
            close(fd);
        });
    }
    // 100 ms lets both tricklers take the two connections before the ping connects, so the ping
    // has to wait in the backlog.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int ping = connect_client();
    send_all(ping, "p::command::ping");
    shutdown(ping, SHUT_WR);
    // The ping is served once a trickler is cut; the other one is cut too.
    int cut_events = 0;
    bool pinged = false;
    // Three events are expected in any order: two cuts and the ping. A timeout ("none") falls
    // through to the Receive assertion and fails it.
    for (int i = 0; i < 3; i++) {
        const NetEvent e = next(3000);
        if (e.kind == NetEventKind::Error && e.text != "none") {
            EXPECT_EQ(e.text, "message not whole 300 ms after its first byte");
            cut_events++;
            continue;
        }
        ASSERT_EQ(e.kind, NetEventKind::Receive) << e.text;
        EXPECT_EQ(e.text, "p::command::ping");
        listener->reply(e.connection, e.serial, "pong");
        EXPECT_EQ(read_all(ping), "pong");
        pinged = true;
    }
    close(ping);
    EXPECT_TRUE(pinged);
    stop = true;
    for (std::thread& t : tricklers) t.join();
    EXPECT_EQ(cut_events, 2);
    for (long ms : cut_ms) {
        // t0 is taken before the first byte, so each cut should come near 300 ms. 250 and 2000
        // leave room for scheduling.
        EXPECT_GE(ms, 250);
        EXPECT_LT(ms, 2000);
    }
}

TEST_F(ListenerTest, BadAddressesAndBusyPortsAreReported) {
    start();
    Listener second(limits);
    std::string error;
    // The port is already bound by the running listener.
    EXPECT_FALSE(second.open("127.0.0.1", listener->port(), error));
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(second.open("not an address", 28000, error));
    EXPECT_FALSE(error.empty());
    // 70000 is above 65535, the largest TCP port.
    EXPECT_FALSE(second.open("127.0.0.1", 70000, error));
    EXPECT_FALSE(second.open("", 28000, error));  // an empty slave_address opens nothing
    EXPECT_EQ(error, "no address given");
}
