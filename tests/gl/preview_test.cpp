// The preview channel, run headless: the frames a preview client receives are
// the frames the engine records at the same demo time, while playing and
// after a seek of a paused demo (a scrub of the studio's ruler).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "client.h"
#include "harness/harness.h"
#include "remote/preview_client.h"

using harness::free_port;
using harness::Image;
using harness::Production;
using harness::Rgba;

namespace {

std::string ask(int port, const std::string& message) {
    std::string reply, error;
    for (int i = 0; i < 600; i++) {
        if (remote_exchange("127.0.0.1", port, message, reply, error, 60000) == ExchangeResult::Ok) return reply;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "no reply to " << message << ": " << error;
    return "";
}

// The largest difference of red, green or blue between a preview frame and a
// recorded one of the same size.
int difference(const PreviewFrame& f, const Image& img) {
    if (img.width != f.header.width || img.height != f.header.height) return 256;
    int most = 0;
    for (int y = 0; y < img.height; y++) {
        for (int x = 0; x < img.width; x++) {
            const uint8_t* p = &f.rgb[(static_cast<size_t>(y) * img.width + x) * 3];
            const Rgba q = img.at(x, y);
            most = std::max({most, std::abs(p[0] - q.r), std::abs(p[1] - q.g), std::abs(p[2] - q.b)});
        }
    }
    return most;
}

// The preview pixel at (x, y) is within 24 of `want` (pictures may be uploaded compressed).
::testing::AssertionResult near(const PreviewFrame& f, int x, int y, Rgba want) {
    const uint8_t* p = &f.rgb[(static_cast<size_t>(y) * f.header.width + x) * 3];
    if (std::abs(p[0] - want.r) <= 24 && std::abs(p[1] - want.g) <= 24 && std::abs(p[2] - want.b) <= 24)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << int(p[0]) << " " << int(p[1]) << " "
                                         << int(p[2]);
}

// Reads frames until one shows `time` in play state `state`.
bool frame_at(PreviewClient& c, float time, int state, PreviewFrame& out) {
    std::string error;
    for (int i = 0; i < 200; i++) {
        if (!c.latest(out, 5000, error)) {
            ADD_FAILURE() << error;
            return false;
        }
        if (out.header.time == time && out.header.state == state) return true;
    }
    ADD_FAILURE() << "no preview frame at " << time;
    return false;
}

}  // namespace

TEST(Preview, FramesEqualTheRecordedFramesAtTheSameTimeAlsoWhenScrubbingWhilePaused) {
    Production p;
    const int slave = free_port(), preview = free_port();
    p.loading_section();
    p.font();
    // Quadrants of other colours in the two halves of the demo: a frame upside
    // down or with red and blue swapped cannot pass for the recorded one.
    auto quadrants = [](Rgba tl, Rgba tr, Rgba bl, Rgba br) {
        return [=](int x, int y) { return y < 2 ? (x < 2 ? tl : tr) : (x < 2 ? bl : br); };
    };
    p.picture("a.tga", 4, 4, quadrants(harness::RED, harness::GREEN, harness::BLUE, harness::WHITE));
    p.picture("b.tga", 4, 4, quadrants(harness::WHITE, harness::BLUE, harness::GREEN, harness::RED));
    p.write("main.dsq", "slave 1\nslave_port " + std::to_string(slave) + "\npreview_port " + std::to_string(preview) +
                            "\nsound 0\ndemo_end 0\ndebug 1\ngl_width 160\ngl_height 120\ngl_panoramic 0\ntexture_compression 0\n"
                            "record 1\nrecord_fps 25\n"
                            "[background]\nstart 0\nend 1.5\nlayer 1\nstring a.tga\n"
                            "[background]\nstart 1.5\nend 1000\nlayer 1\nstring b.tga\n");
    harness::RunOptions o;
    o.max_frames = 3000;
    std::vector<PreviewFrame> playing;
    PreviewFrame early, late;
    o.while_running = [&](pid_t) {
        ask(slave, "w::command::ping");
        PreviewClient c;
        std::string error;
        for (int i = 0; i < 100 && !c.connect(preview, error); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(c.connected()) << error;
        // Frames while playing (the recording clock runs as fast as the engine draws).
        for (int i = 0; i < 400 && playing.size() < 8; i++) {
            PreviewFrame f;
            ASSERT_TRUE(c.latest(f, 5000, error)) << error;
            if (f.header.state == 2) playing.push_back(f);
        }
        ask(slave, "p::command::pause");
        ask(slave, "s::command::currentTime::0.48");
        frame_at(c, 0.48f, 4, early);
        ask(slave, "s::command::currentTime::2");
        frame_at(c, 2.0f, 4, late);
        // The editor's way to end the engine: connect and close.
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(slave));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        close(fd);
    };
    const harness::RunResult r = p.run(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // While playing, frame k of the recording shows k / 25 s.
    ASSERT_EQ(playing.size(), 8u);
    int compared = 0;
    for (const PreviewFrame& f : playing) {
        const long k = std::lround(f.header.time * 25);
        if (std::fabs(f.header.time * 25 - static_cast<float>(k)) > 0.01f || static_cast<size_t>(k) >= r.frames.size())
            continue;
        EXPECT_LE(difference(f, r.frame(static_cast<size_t>(k))), 2) << "time " << f.header.time;
        compared++;
    }
    EXPECT_GE(compared, 5);
    // Scrubbing while paused: the frame at each time, as recorded.
    ASSERT_EQ(early.header.width, 160);
    ASSERT_EQ(late.header.width, 160);
    EXPECT_LE(difference(early, r.frame(12)), 2);  // 0.48 s
    EXPECT_LE(difference(late, r.frame(50)), 2);   // 2 s
    // Texel centres of the stretched 4 x 4 pictures, rows from the top.
    EXPECT_TRUE(near(early, 20, 15, harness::RED));
    EXPECT_TRUE(near(early, 140, 105, harness::WHITE));
    EXPECT_TRUE(near(late, 20, 15, harness::WHITE));
    EXPECT_TRUE(near(late, 20, 105, harness::GREEN));
}
