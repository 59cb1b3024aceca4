// Slave mode, run headless: an editor's messages over real TCP connections to
// the engine (each test on a free port), what they do to recorded frames, the
// command-line client, and peers that misbehave.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "client.h"
#include "harness/harness.h"

using harness::BLACK;
using harness::free_port;
using harness::Image;
using harness::Production;
using harness::RED;
using harness::RunOptions;
using harness::RunResult;

namespace {

using Clock = std::chrono::steady_clock;

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }


// A connection opened and closed at once: the editor's way to stop the engine.
bool connect_and_close(const std::string& address, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

struct Editor {
    int port;
    // One message; waits for the listener to come up. Fails the test on no reply.
    std::string send(const std::string& message) {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        std::string reply, error;
        while (Clock::now() < deadline) {
            const ExchangeResult r = remote_exchange("127.0.0.1", port, message, reply, error, 60000);
            if (r == ExchangeResult::Ok) return reply;
            if (r == ExchangeResult::NoReply) break;
            pause_ms(100);
        }
        ADD_FAILURE() << "no reply to '" << message.substr(0, 80) << "': " << error;
        return "";
    }
    RemoteReply ask(const std::string& token, const std::string& rest) {
        RemoteReply r;
        const std::string reply = send(token + "::" + rest);
        EXPECT_TRUE(remote_reply_parse(token, reply, r)) << reply.substr(0, 200);
        return r;
    }
    // Pings until the engine plays (loading answers with state 0).
    void wait_playing() {
        for (int i = 0; i < 300; i++) {
            if (ask("w", "command::ping").state == "2") return;
            pause_ms(50);
        }
        ADD_FAILURE() << "the engine never played";
    }
};

void slave_production(Production& p, int port, const std::string& extra = "") {
    p.loading_section();
    p.font();
    p.solid("red.tga", 4, 4, RED);
    p.write("main.dsq", "slave 1\nslave_port " + std::to_string(port) +
                            "\nsound 0\ndemo_end 0\ndebug 1\ngl_width 160\ngl_height 120\n" + extra);
}

// Waits until `more` further frames have been recorded.
void wait_frames(const Production& p, int more) {
    const int target = harness::tga_count(p.path("video")) + more;
    for (int i = 0; i < 400 && harness::tga_count(p.path("video")) < target; i++) pause_ms(25);
    EXPECT_GE(harness::tga_count(p.path("video")), target);
}

// The first IPv4 address of the machine that is not a loopback one, or "".
std::string outside_address() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return "";
    std::string found;
    for (ifaddrs* i = list; i && found.empty(); i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        const in_addr a = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr;
        if ((ntohl(a.s_addr) >> 24) == 127) continue;
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &a, text, sizeof text);
        found = text;
    }
    freeifaddrs(list);
    return found;
}

std::string run_tool(const std::string& args, int& status) {
    const std::string command = std::string(VANTOR_REMOTE_BIN) + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buf[512];
    while (pipe && fgets(buf, sizeof buf, pipe)) out += buf;
    const int rc = pipe ? pclose(pipe) : -1;
    status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// Loudness of the engine's mixed output (SDL's disk driver: 16-bit stereo at
// 44100 Hz) over consecutive blocks of 1/20 s.
std::vector<double> loudness(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string bytes = ss.str();
    const size_t block = 44100 / 20 * 4;
    std::vector<double> out;
    for (size_t at = 0; at + block <= bytes.size(); at += block) {
        double sum = 0;
        for (size_t i = at; i < at + block; i += 2) {
            const int16_t v = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
            sum += (v / 32768.0) * (v / 32768.0);
        }
        out.push_back(std::sqrt(sum / (block / 2)));
    }
    return out;
}

}  // namespace

TEST(Remote, DeleteOfThePlayingMusicSectionRunsItsEndHookAndStopsTheMusic) {
    Production p;
    const int port = free_port();
    ASSERT_EQ(harness::shell("sox -q -n -r 44100 -c 2 -b 16 '" + p.path("tone.ogg") + "' synth 60 sine 440 vol 0.5"), 0);
    slave_production(p, port, "sound 1\n[sound]\nid music\nstart 0\nend 100\nlayer 0\nstring tone.ogg\n");
    RunOptions o;
    o.env = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + p.path("audio.raw")};
    size_t blocks_at_delete = 0;
    o.while_running = [&](pid_t) {
        Editor e{port};
        e.wait_playing();
        // Waits on the engine's own output (the disk driver writes at the
        // mixer's pace): `count` blocks that satisfy `ok`.
        auto wait_blocks = [&p](const std::function<bool(const std::vector<double>&)>& ok) {
            for (int i = 0; i < 3000; i++) {
                if (ok(loudness(p.path("audio.raw")))) return true;
                pause_ms(20);
            }
            return false;
        };
        // Music for half a second (10 loud blocks in a row), then the delete.
        ASSERT_TRUE(wait_blocks([](const std::vector<double>& l) {
            size_t loud = 0;
            for (size_t i = l.size(); i > 0 && l[i - 1] > 0.1; i--) loud++;
            return loud >= 10;
        }));
        blocks_at_delete = loudness(p.path("audio.raw")).size();
        EXPECT_EQ(e.ask("d", "section::delete::music").status, "OK");
        // A second and a half of output after it.
        ASSERT_TRUE(wait_blocks([&](const std::vector<double>& l) { return l.size() >= blocks_at_delete + 30; }));
        connect_and_close("127.0.0.1", port);
    };
    RunResult r = p.run(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::vector<double> l = loudness(p.path("audio.raw"));
    ASSERT_GT(blocks_at_delete, 10u);
    ASSERT_GT(l.size(), blocks_at_delete + 20);
    EXPECT_GT(l[blocks_at_delete - 2], 0.1);  // playing before the delete
    // Silent from shortly after the delete (the driver's buffering) to the end.
    for (size_t i = blocks_at_delete + 10; i < l.size(); i++) EXPECT_LT(l[i], 0.01) << "block " << i;
}

TEST(Remote, PingFromTheToolThenConnectAndCloseEndsTheEngineNormally) {
    Production p;
    const int port = free_port();
    slave_production(p, port);
    p.write("colon.dsq.txt", "[background]\nstring c:/red.tga\n");
    const std::string outside = outside_address();
    std::string ping_out, nok_out, colon_out;
    int ping_status = -1, nok_status = -1, colon_status = -1;
    bool outside_refused = false;
    RunOptions o;
    o.while_running = [&](pid_t) {
        Editor e{port};
        e.wait_playing();
        const std::string p_arg = " -p " + std::to_string(port);
        ping_out = run_tool("-t 17" + p_arg + " command ping", ping_status);
        nok_out = run_tool(p_arg + " command Pause", nok_status);
        colon_out = run_tool(p_arg + " -f " + p.path("colon.dsq.txt") + " section new", colon_status);
        if (!outside.empty()) outside_refused = !connect_and_close(outside, port);
        EXPECT_TRUE(connect_and_close("127.0.0.1", port));
    };
    RunResult r = p.run(o);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The orderly shutdown ran.
    EXPECT_NE(r.out.find("Trace: Net2: SDLNet has been inited successfully"), std::string::npos);
    EXPECT_NE(r.out.find("Trace: Network closed."), std::string::npos);
    EXPECT_NE(r.out.find("Trace: Vantor: Engine closed"), std::string::npos);

    EXPECT_EQ(ping_status, 0) << ping_out;
    EXPECT_EQ(ping_out.substr(0, 10), "status OK\n") << ping_out;
    EXPECT_NE(ping_out.find("\nstate 2\n"), std::string::npos) << ping_out;
    EXPECT_NE(ping_out.find("\nerror\n"), std::string::npos) << ping_out;
    EXPECT_EQ(nok_status, 1) << nok_out;
    EXPECT_NE(nok_out.find("error Unknown command (1::command::Pause)"), std::string::npos) << nok_out;
    EXPECT_EQ(colon_status, 3) << colon_out;
    EXPECT_NE(colon_out.find("holds ':' on line 2"), std::string::npos) << colon_out;
    // A machine with only a loopback interface has nothing more to try.
    if (!outside.empty()) {
        EXPECT_TRUE(outside_refused) << "listener reachable on " << outside;
    }
}

TEST(Remote, ToolWithoutAnEngineExitsWithTwo) {
    int status = -1;
    const std::string out = run_tool("-p " + std::to_string(free_port()) + " command ping", status);
    EXPECT_EQ(status, 2) << out;
    EXPECT_NE(out.find("cannot connect"), std::string::npos) << out;
}

TEST(Remote, NewToggleAndDeleteShowInRecordedFrames) {
    Production p;
    const int port = free_port();
    slave_production(p, port);
    p.write("video/.keep", "");
    RunOptions o;
    o.while_running = [&](pid_t) {
        Editor e{port};
        e.wait_playing();
        // Recording starts with the section that draws red.
        EXPECT_EQ(e.ask("n", "section::new::record 1\nrecord_fps 25\n[background]\nid bg\nstart 0\nend 100000\n"
                             "layer 5\nstring red.tga\n").status, "OK");
        wait_frames(p, 3);
        EXPECT_EQ(e.ask("t1", "section::toggle::bg").status, "OK");
        wait_frames(p, 3);
        EXPECT_EQ(e.ask("t2", "section::toggle::bg,nobody").status, "OK");
        wait_frames(p, 3);
        EXPECT_EQ(e.ask("d", "section::delete::bg").status, "OK");
        wait_frames(p, 3);
        e.ask("r", "section::new::record 0\n");
        connect_and_close("127.0.0.1", port);
    };
    RunResult r = p.run(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_GE(r.frames.size(), 12u);
    // Centre colours in order: red, black (toggled off), red again, black (deleted).
    std::string runs;
    for (size_t i = 0; i < r.frames.size(); i++) {
        const Image f = r.frame(i);
        const char c = near(f, 80, 60, RED) ? 'R' : near(f, 80, 60, BLACK, 0) ? 'B' : '?';
        if (runs.empty() || runs.back() != c) runs += c;
    }
    EXPECT_EQ(runs, "RBRB");
}

TEST(Remote, LongMessagesAndBadInputGetRepliesAndTheEngineGoesOn) {
    Production p;
    const int port = free_port();
    slave_production(p, port);
    std::string long_text = "[background]\nid big\nstart 0\nend 1000\nlayer 3\n";
    for (int i = 0; long_text.size() < 20000; i++) long_text += "; padding line " + std::to_string(i) + "\n";
    long_text += "string red.tga\n";
    RemoteReply big, too_long, ping_after;
    std::vector<std::string> bad_replies;
    RunOptions o;
    o.while_running = [&](pid_t) {
        Editor e{port};
        e.wait_playing();
        big = e.ask("big", "section::new::" + long_text);
        too_long = e.ask("huge", "command::ping::" + std::string(2u << 20, 'x'));
        std::string colons = "c";
        for (int i = 0; i < 5000; i++) colons += ":y";
        const std::string messages[] = {
            std::string("\x01\xff\x7f garbage \x80", 13),
            std::string("n\0ul::command::ping", 19),
            colons,
            "i::section::toggle::" + std::string(10000, 'i'),
            "i::section::delete::" + std::string(10000, 'i'),
        };
        for (const std::string& m : messages) bad_replies.push_back(e.send(m));
        // A reset connection and a half-closed one that never sends.
        {
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                send(fd, "1::comm", 7, MSG_NOSIGNAL);
                linger l{1, 0};
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            }
            close(fd);
        }
        ping_after = e.ask("after", "command::ping");
        connect_and_close("127.0.0.1", port);
    };
    RunResult r = p.run(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The whole 20 kB text arrived: its header and its last line were both read.
    EXPECT_EQ(big.status, "OK");
    EXPECT_NE(r.out.find("Trace: *************** background ***************"), std::string::npos);
    EXPECT_NE(r.out.find("Trace: found string \"red.tga\""), std::string::npos);
    EXPECT_EQ(too_long.status, "NOK");
    EXPECT_EQ(too_long.error, "Message too long");
    ASSERT_EQ(bad_replies.size(), 5u);
    EXPECT_EQ(bad_replies[0].find("::NOK::"), bad_replies[0].find("::"));
    EXPECT_EQ(bad_replies[1].substr(0, 8), "n::NOK::");  // the text ends at the NUL byte
    EXPECT_EQ(bad_replies[1].substr(bad_replies[1].size() - 21), "::Unknown message (n)");
    EXPECT_EQ(bad_replies[2].substr(0, 8), "c::NOK::");
    EXPECT_EQ(bad_replies[3].substr(0, 7), "i::OK::");
    EXPECT_EQ(bad_replies[4].substr(0, 7), "i::OK::");
    EXPECT_EQ(ping_after.status, "OK");
    EXPECT_EQ(ping_after.state, "2");
    // The reset connection was traced, and ended nothing.
    EXPECT_NE(r.out.find("Trace: Net2: Error: Connection reset by peer("), std::string::npos);
}

// 20 clients sending a byte every 20 ms would hold the 16 connections for as
// long as they go on; each is cut 2 s after its first byte, and a ping that
// waited behind them is answered.
TEST(Remote, TricklingClientsAreCutAndAPingIsAnswered) {
    Production p;
    const int port = free_port();
    slave_production(p, port);
    constexpr int TRICKLERS = 20;
    std::vector<long> cut_ms(TRICKLERS, -1);
    long ping_ms = -1;
    RemoteReply ping;
    RunOptions o;
    o.while_running = [&](pid_t) {
        Editor e{port};
        e.wait_playing();
        std::vector<std::thread> tricklers;
        for (int i = 0; i < TRICKLERS; i++) {
            tricklers.emplace_back([i, port, &cut_ms] {
                const int fd = socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_port = htons(static_cast<uint16_t>(port));
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                    close(fd);
                    return;
                }
                const auto t0 = Clock::now();
                char byte;
                while (Clock::now() < t0 + std::chrono::seconds(30)) {
                    pollfd in{fd, POLLIN, 0};
                    if (send(fd, "x", 1, MSG_NOSIGNAL) != 1 || (poll(&in, 1, 20) == 1 && recv(fd, &byte, 1, 0) <= 0)) {
                        cut_ms[i] = static_cast<long>(
                            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
                        break;
                    }
                }
                close(fd);
            });
        }
        pause_ms(300);
        const auto t0 = Clock::now();
        ping = e.ask("p", "command::ping");
        ping_ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
        for (std::thread& t : tricklers) t.join();
        connect_and_close("127.0.0.1", port);
    };
    RunResult r = p.run(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ping.status, "OK");
    // Behind 16 tricklers cut after 2 s (generous for a busy machine).
    EXPECT_LT(ping_ms, 10000);
    for (int i = 0; i < TRICKLERS; i++) {
        EXPECT_GE(cut_ms[i], 1500) << i;  // the 4 in the backlog are cut about 2 s after the first 16
        EXPECT_LT(cut_ms[i], 15000) << i;
    }
    EXPECT_NE(r.out.find("Trace: Net2: Error: message not whole 2000 ms after its first byte("), std::string::npos);
}

TEST(Remote, ListenerThatCannotOpenIsReportedAndTheDemoPlaysOn) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(fd, 1), 0);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    const int port = ntohs(a.sin_port);
    Production p;
    p.loading_section();
    p.font();
    p.write("main.dsq", "slave 1\nslave_port " + std::to_string(port) + "\nsound 0\ndemo_end 0.5\n");
    RunResult r = p.run();
    close(fd);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "Net2: cannot listen on 127.0.0.1:" + std::to_string(port) + ": Address already in use\n");
}

// Each update of a section that loads a picture used to take a texture slot
// for good: after 256 the engine said "Too many textures". A replaced
// section's slots are handed back.
TEST(Remote, UpdatingAPictureSection300TimesNeverRunsOutOfTextureSlots) {
    Production p;
    const int port = free_port();
    slave_production(p, port, "[image2D]\nid pic\nstart 0\nend 100\nlayer 1\nstring red.tga\n");
    RunOptions o;
    o.while_running = [&](pid_t) {
        Editor e{port};
        e.wait_playing();
        for (int i = 0; i < 300; i++) {
            const RemoteReply r =
                e.ask("u", "section::update::pic::[image2D]\nid pic\nstart 0\nend 100\nlayer 1\nstring red.tga\n");
            ASSERT_EQ(r.status, "OK") << i;
        }
        connect_and_close("127.0.0.1", port);
    };
    RunResult r = p.run(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("Too many textures"), std::string::npos) << r.err.substr(0, 400);
}
