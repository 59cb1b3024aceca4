// The preview channel without an engine: the header, the pixel layout, and a
// frame handed to the sender arriving whole at a client on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "remote/preview_client.h"
#include "remote/preview_format.h"
#include "remote/preview_server.h"

namespace {

// Polls `ok` (no clock in the verdict: it only bounds the wait).
template <typename F>
bool eventually(F ok) {
    for (int i = 0; i < 1000; i++) {
        if (ok()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(PreviewFormat, HeaderReadsBackAndBadHeadersAreNamed) {
    PreviewHeader h;
    h.width = 640;
    h.height = 480;
    h.sequence = 9;
    h.time = 12.25f;
    h.state = 4;
    h.bytes = 640 * 480 * 3;
    uint8_t bytes[PREVIEW_HEADER_SIZE];
    preview_header_write(h, bytes);
    PreviewHeader back;
    std::string error;
    ASSERT_TRUE(preview_header_read(bytes, sizeof bytes, back, error)) << error;
    EXPECT_EQ(back.width, 640);
    EXPECT_EQ(back.height, 480);
    EXPECT_EQ(back.sequence, 9u);
    EXPECT_EQ(back.time, 12.25f);
    EXPECT_EQ(back.state, 4);

    const struct {
        int offset;
        uint8_t value;
        size_t size;
        const char* error;
    } bad[] = {
        {0, 'X', sizeof bytes, "not a preview frame (no \"VPV1\")"},
        {0, 'V', 31, "preview header too short: 31 bytes"},
        {25, 0, sizeof bytes, "preview frame of 640x480 pixels with 917504 bytes"},
        {5, 0x50, sizeof bytes, "preview frame of 20608x480 pixels"},
    };
    for (const auto& c : bad) {
        uint8_t copy[PREVIEW_HEADER_SIZE];
        memcpy(copy, bytes, sizeof copy);
        copy[c.offset] = c.value;
        EXPECT_FALSE(preview_header_read(copy, c.size, back, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(PreviewFormat, RowsFromTheTopInRedGreenBlue) {
    // 2 x 2 as GL reads it: the bottom row first, blue green red alpha.
    const uint8_t bgra[] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
    uint8_t rgb[12];
    preview_rgb_from_bgra(bgra, 2, 2, rgb);
    const std::vector<uint8_t> want = {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4};
    EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 12), want);
}

TEST(PreviewChannel, AFrameHandedOverArrivesWholeAndANewClientReplacesTheOld) {
    PreviewServer server;
    std::string error;
    ASSERT_TRUE(server.open(0, error)) << error;
    EXPECT_FALSE(server.wants_frame());  // nobody is watching: nothing is read back

    PreviewClient first;
    ASSERT_TRUE(first.connect(server.port(), error)) << error;
    ASSERT_TRUE(eventually([&] { return server.wants_frame(); }));
    std::vector<uint8_t> pixels = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
    server.submit(pixels, 2, 2, 3.5f, 2);
    PreviewFrame f;
    ASSERT_TRUE(first.latest(f, 5000, error)) << error;
    EXPECT_EQ(f.header.time, 3.5f);
    EXPECT_EQ(f.header.state, 2);
    EXPECT_EQ(f.header.sequence, 0u);
    EXPECT_EQ(f.rgb, (std::vector<uint8_t>{9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}));

    // A second client takes the channel; the first one's connection ends.
    PreviewClient second;
    ASSERT_TRUE(second.connect(server.port(), error)) << error;
    ASSERT_TRUE(eventually([&] { return server.wants_frame() && server.sent() == 1; }));
    std::vector<uint8_t> next(4 * 4, 0);
    ASSERT_TRUE(eventually([&] {
        if (server.wants_frame()) server.submit(next, 2, 2, 4.0f, 4);
        return !first.latest(f, 50, error) && !first.connected();
    }));
    ASSERT_TRUE(second.latest(f, 5000, error)) << error;
    EXPECT_EQ(f.header.time, 4.0f);
    EXPECT_EQ(f.header.sequence, 0u);  // counted per client

    // Gone clients are noticed: nothing is wanted any more.
    second.close();
    EXPECT_TRUE(eventually([&] { return !server.wants_frame(); }));
    server.close();
}

}  // namespace
