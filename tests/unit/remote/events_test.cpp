// Slave mode's events on SDL's queue, taken the way the main loop and the
// loader take them: pings answer at once, changes wait while loading, one
// message runs between two frames, and a connection closed without a message
// asks the engine to quit.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "client.h"
#include "engine/commands.h"
#include "remote/remote.h"
#include "unit/core/capture.h"

namespace {

// Each test gets a listener on a free loopback port with debug on and sound off. The quit flag and
// fps_average are cleared first, so replies and quit checks start from zero. TearDown closes the
// listener and resets the globals that the tests change.
struct RemoteEvents : ::testing::Test {
    LogCapture capture;
    // Copied when the fixture is built, before SetUp edits cfg, so TearDown can write the original
    // settings back for later tests.
    Config saved = cfg;
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        section_list_clear();
        cfg.debug = 1;
        cfg.sound = 0;
        cfg.slave_address = "127.0.0.1";
        cfg.slave_port = 0;  // any free port
        quit_requested = false;
        fps_average = 0;
        net_init();
        ASSERT_GT(net_port(), 0);
    }
    void TearDown() override {
        net_close();
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        section_list_clear();
        play_state = PLAY_LOADING;
        quit_requested = false;
        frame_count = 0;
        cfg = saved;
    }
    // Takes events for a while, as the main loop does between frames.
    static void pump(int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        SDL_Event e;
        while (std::chrono::steady_clock::now() < until) {
            // The 5 ms wait lets the loop check its deadline again even when no event comes. Each
            // event goes to event_dispatch, as it would in the main loop.
            if (SDL_WaitEventTimeout(&e, 5)) event_dispatch(e);
        }
    }
    // The exchange runs on its own thread because this thread must keep pumping events for the
    // reply to be made. An empty reply turns into "no reply: " plus the error text, so a failed
    // exchange shows up in the test's output.
    std::future<std::string> ask(const std::string& message) {
        const int port = net_port();
        return std::async(std::launch::async, [port, message] {
            std::string reply, error;
            remote_exchange("127.0.0.1", port, message, reply, error, 10000);
            return reply.empty() ? "no reply: " + error : reply;
        });
    }
    // A zero wait only looks at the future. It never blocks the thread that has to pump.
    static bool ready(std::future<std::string>& f) {
        return f.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
    }
};

}  // namespace

TEST_F(RemoteEvents, PingAnswersWhileLoadingAndChangesWaitForPlay) {
    EXPECT_NE(capture.out.find("Trace: Net2: SDLNet has been inited successfully"), std::string::npos);
    const std::string text = "[image]\nid x\nstart 0\nend 10\n";
    // Defines section "x" so that the delete below has something to remove.
    script_parse(text.data(), text.size(), "t.dsq");
    play_state = PLAY_LOADING;
    demo_time = 0;
    auto ping = ask("p::command::ping");
    pump(300);
    ASSERT_TRUE(ready(ping));
    // The ping is answered during loading. Its three numbers are zero because fps_average and
    // demo_time were cleared, and the play state reads 0 while loading.
    EXPECT_EQ(ping.get(), "p::OK::0.000000::0::0.000000::");

    auto del = ask("d::section::delete::x");
    pump(300);
    // The delete changes the engine, so it is held: no reply yet, and the section is still there.
    EXPECT_FALSE(ready(del));
    EXPECT_NE(section_find("x"), nullptr);

    play_state = PLAY_PAUSED;  // loading is over
    pump(300);
    ASSERT_TRUE(ready(del));
    // Once loading is over, the held delete runs and gets its reply. The play state field now
    // reads 4.
    EXPECT_EQ(del.get(), "d::OK::0.000000::4::0.000000::");
    EXPECT_EQ(section_find("x"), nullptr);
    EXPECT_FALSE(quit_requested);
}

// The peer connects and closes without sending a byte, which must end in a quit request.
TEST_F(RemoteEvents, ConnectionClosedWithoutAMessageAsksToQuit) {
    play_state = PLAY_PLAYING;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(net_port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    close(fd);
    // Pumps for up to 100 rounds of 20 ms, about two seconds, and stops as soon as the quit flag
    // is set.
    for (int i = 0; i < 100 && !quit_requested; i++) pump(20);
    EXPECT_TRUE(quit_requested);
}

TEST_F(RemoteEvents, AtMostOneMessageBetweenTwoFrames) {
    play_state = PLAY_PLAYING;
    // Gives a known frame count. The second message is held until this count moves on.
    frame_count = 5;
    auto first = ask("a::command::ping");
    pump(300);
    ASSERT_TRUE(ready(first));
    EXPECT_EQ(first.get().substr(0, 7), "a::OK::");
    auto second = ask("b::command::ping");
    pump(300);
    EXPECT_FALSE(ready(second));  // no frame since the first one
    frame_count++;                // a frame
    pump(300);
    ASSERT_TRUE(ready(second));
    EXPECT_EQ(second.get().substr(0, 7), "b::OK::");
}
