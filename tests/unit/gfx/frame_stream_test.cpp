// The frame stream of recordings (raw frames, top row first, written by a
// thread of their own, errors reported) and the mean of sub-frames.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gfx/gfx_pure.h"

namespace {

// A w x h frame, rows bottom to top as glReadPixels gives them: byte i of
// row r is (seed + 7 * r + i) & 255.
std::vector<uint8_t> frame_pixels(int w, int h, int seed) {
    std::vector<uint8_t> p(static_cast<size_t>(w) * h * 3);
    for (int r = 0; r < h; r++)
        for (int i = 0; i < w * 3; i++) p[static_cast<size_t>(r) * w * 3 + i] = static_cast<uint8_t>(seed + 7 * r + i);
    return p;
}

// The same frame as the stream writes it: top row first.
std::vector<uint8_t> top_first(const std::vector<uint8_t>& p, int w, int h) {
    std::vector<uint8_t> out;
    for (int r = h - 1; r >= 0; r--) out.insert(out.end(), p.begin() + r * w * 3, p.begin() + (r + 1) * w * 3);
    return out;
}

std::string temp_name() {
    char name[] = "/tmp/vantor-stream-XXXXXX";
    const int fd = mkstemp(name);
    close(fd);
    return name;
}

std::vector<uint8_t> read_all(const std::string& path) {
    std::vector<uint8_t> out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    fclose(f);
    return out;
}

}  // namespace

// More frames than the stream holds at once, of sizes that fill more than
// one batch of rows, arrive whole, in order, top row first.
TEST(FrameStream, WritesEveryFrameTopRowFirstInOrder) {
    struct Size {
        int w, h;
    };
    for (const Size s : {Size{3, 2}, Size{641, 1030}}) {
        const std::string path = temp_name();
        std::string error;
        FrameStream* stream = frame_stream_open(path.c_str(), error);
        ASSERT_NE(stream, nullptr) << error;
        std::vector<uint8_t> want;
        for (int f = 0; f < 2 * FRAME_STREAM_DEPTH + 1; f++) {
            const std::vector<uint8_t> p = frame_pixels(s.w, s.h, f * 11);
            uint8_t* out = frame_stream_buffer(stream, p.size());
            std::copy(p.begin(), p.end(), out);
            ASSERT_TRUE(frame_stream_push(stream, s.w, s.h, error)) << error;
            const std::vector<uint8_t> top = top_first(p, s.w, s.h);
            want.insert(want.end(), top.begin(), top.end());
        }
        ASSERT_TRUE(frame_stream_close(stream, error)) << error;
        EXPECT_TRUE(read_all(path) == want) << s.w << "x" << s.h;
        unlink(path.c_str());
    }
}

// A reader that goes away is an error the next push (or the close) reports,
// naming the stream; the process is not ended by SIGPIPE.
TEST(FrameStream, AReaderThatHasGoneIsReported) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string path = "/dev/fd/" + std::to_string(fds[1]);
    std::string error;
    FrameStream* stream = frame_stream_open(path.c_str(), error);
    ASSERT_NE(stream, nullptr) << error;
    close(fds[1]);
    close(fds[0]);
    bool failed = false;
    for (int f = 0; f < 20 && !failed; f++) {
        uint8_t* out = frame_stream_buffer(stream, 64 * 64 * 3);
        std::fill(out, out + 64 * 64 * 3, 9);
        failed = !frame_stream_push(stream, 64, 64, error);
    }
    if (!failed) failed = !frame_stream_close(stream, error);
    else frame_stream_close(stream, error);
    EXPECT_TRUE(failed);
    EXPECT_EQ(error, "cannot write to '" + path + "': Broken pipe");
}

TEST(FrameStream, AFolderThatDoesNotExistIsRefused) {
    std::string error;
    EXPECT_EQ(frame_stream_open("/nonexistent-folder/frames.raw", error), nullptr);
    EXPECT_EQ(error, "cannot open '/nonexistent-folder/frames.raw': No such file or directory");
}

// The mean of sub-frames, rounded to nearest, over the full range of counts.
TEST(FrameMix, MeanOfSubFramesRoundedToNearest) {
    struct Case {
        std::vector<uint8_t> values;  // one byte per sub-frame
        uint8_t mean;
    };
    const Case cases[] = {
        {{0, 255}, 128},            // 127.5 rounds up
        {{0, 0, 0, 255}, 64},       // 63.75
        {{0, 0, 0, 1}, 0},          // 0.25
        {{10, 20, 30}, 20},
        {{1, 2}, 2},                // 1.5
        {{77}, 77},
        {std::vector<uint8_t>(256, 255), 255},
    };
    for (const Case& c : cases) {
        uint16_t sum[1] = {999};  // replaced by the first sub-frame
        for (size_t j = 0; j < c.values.size(); j++) frame_mix_add(sum, &c.values[j], 1, j == 0);
        uint8_t out[1];
        frame_mix_average(sum, 1, static_cast<int>(c.values.size()), out);
        EXPECT_EQ(out[0], c.mean) << c.values.size() << " sub-frames";
    }
}
