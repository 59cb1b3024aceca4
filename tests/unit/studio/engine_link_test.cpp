// The messages an edit becomes, sent to a stand-in engine on loopback that
// records them and answers "OK" as the engine does.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "studio/engine_link.h"
#include "studio/production.h"

namespace {

// Accepts one message per connection, as the engine does; keeps all but pings.
struct StandInEngine {
    // Listening socket, or -1 when socket() failed; every other member uses it as is.
    int fd = -1;
    int port = 0;
    std::thread thread;
    std::mutex lock;
    std::vector<std::string> messages;

    // Binds to loopback with port 0 so the kernel picks a free port, reads that port back with
    // getsockname, and starts the accepting thread; `port` is set before the constructor returns,
    // so a test can attach at once.
    StandInEngine() {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        listen(fd, 16);
        // Serves connections one after another until accept fails, which the destructor's shutdown
        // causes; one connection is one message.
        thread = std::thread([this] {
            for (;;) {
                const int c = accept(fd, nullptr, nullptr);
                if (c < 0) return;
                std::string message;
                char buffer[4096];
                ssize_t n;
                while ((n = read(c, buffer, sizeof buffer)) > 0) message.append(buffer, static_cast<size_t>(n));
                // The same fixed answer for every message, ping or edit.
                const std::string reply = "studio::OK::60.000000::2::1.500000::";
                (void)!write(c, reply.data(), reply.size());
                close(c);
                // Pings are still answered but not recorded, so take() returns only the edit
                // messages a case expects.
                if (message.find("::ping") == std::string::npos) {
                    std::lock_guard<std::mutex> hold(lock);
                    messages.push_back(message);
                }
            }
        });
    }
    // Shutting down the listening socket makes the blocked accept return an error, the thread's
    // loop ends, and join can complete.
    ~StandInEngine() {
        shutdown(fd, SHUT_RDWR);
        close(fd);
        thread.join();
    }
    // Swapping under the lock returns what arrived since the last call and leaves the list empty,
    // so each case sees only its own messages.
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<std::string> out;
        out.swap(messages);
        return out;
    }
};

StudioSection section(const char* id, bool shared, double start, double end, int layer, bool enabled) {
    StudioSection s;
    s.key = "s1";
    s.type = "image";
    s.id = id;
    s.shared_id = shared;
    s.script = "./my demo.dsq";
    s.line = 12;
    s.start = start;
    s.end = end;
    s.layer = layer;
    s.enabled = enabled;
    return s;
}

// The four flags say which fields count as changed; s0, e0, l0 and on0 are the values the engine
// had, which decide the message order and whether a toggle is sent.
SectionEdit fields(bool start, bool end, bool layer, bool enabled, double s0 = 0, double e0 = 0, int l0 = 0,
                   bool on0 = true) {
    SectionEdit e;
    e.has_start = start;
    e.has_end = end;
    e.has_layer = layer;
    e.has_enabled = enabled;
    e.start = s0;
    e.end = e0;
    e.layer = l0;
    e.enabled = on0;
    return e;
}

}  // namespace

TEST(StudioEngineLink, EditsBecomeTheProtocolsMessages) {
    StandInEngine engine;
    // Only the attached port is used here.
    EngineLink link("unused", "unused", "");
    link.attach(engine.port);
    // With 2..5 becoming 6..9 the end goes first so the engine never holds start 6 past end 5;
    // with 1..4 the start goes first for the same reason.
    const struct {
        const char* what;
        StudioSection now;     // the section as the scripts now say
        SectionEdit changed;   // the fields changed, with the values the engine had
        std::vector<std::string> messages;
    } cases[] = {
        {"moved later: the end first", section("logo", false, 6, 9, 0, true), fields(true, true, false, false, 2, 5),
         {"studio::section::setEndTime::9::logo", "studio::section::setStartTime::6::logo"}},
        {"moved earlier: the start first", section("logo", false, 1, 4, 0, true), fields(true, true, false, false, 2, 5),
         {"studio::section::setStartTime::1::logo", "studio::section::setEndTime::4::logo"}},
        {"layer", section("logo", false, 1, 4, 3, true), fields(false, false, true, false, 1, 4, 2),
         {"studio::section::setLayer::3::logo"}},
        {"disabled: one toggle", section("logo", false, 1, 4, 3, false), fields(false, false, false, true, 1, 4, 3, true),
         {"studio::section::toggle::logo"}},
        {"enabled as it was: no toggle", section("logo", false, 1, 4, 3, true),
         fields(false, false, false, true, 1, 4, 3, true), {}},
        {"no id: by place, at once", section("", true, 1.5, 4, 2, false), fields(true, false, true, true, 1, 4, 0, true),
         {"studio::section::set::./my%20demo.dsq#12::start 1.5,layer 2,enabled 0"}},
        {"a shared id: by place", section("logo", true, 1, 4.25, 0, true), fields(false, true, false, false, 1, 4),
         {"studio::section::set::./my%20demo.dsq#12::end 4.25"}},
        {"an id a message cannot carry: by place", section("a:b", false, 1, 4, 5, true),
         fields(false, false, true, false, 1, 4, 0), {"studio::section::set::./my%20demo.dsq#12::layer 5"}},
    };
    for (const auto& c : cases) {
        std::string error;
        // The same SectionEdit is passed as both edit arguments, and every case must be accepted.
        EXPECT_TRUE(link.apply(c.now, c.changed, c.changed, error)) << c.what << ": " << error;
        EXPECT_EQ(engine.take(), c.messages) << c.what;
    }
    EXPECT_EQ(link.state().state, "playing");
    link.stop();
}
