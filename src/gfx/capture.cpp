// Screenshots and frame recording: read the window back and hand it to the
// TGA writer, or to the frame stream when recording into a pipe. Recording
// keeps its buffers between frames so that a frame costs one readback, one
// encode into memory and one write. Sub-frames are summed here and their mean
// is what gets written.
#include "gfx/gfx_internal.h"  // first: GLEW before any GL header

#include <cstdio>
#include <string>
#include <vector>


namespace {

struct CaptureState {
    std::vector<uint8_t> pixels;  // window read back, blue, green, red, rows bottom to top
    std::vector<uint8_t> file;    // encoded TGA
    std::string screenshot;       // name of the screenshot the next frame writes
    FrameStream* stream = nullptr;  // recording into a pipe or file instead of "video/"
    std::vector<uint16_t> mix;      // sum of the sub-frames of the frame being recorded
    std::vector<uint8_t> subframe;  // one sub-frame read back
};
CaptureState capture;

// Reads the window (0, 0, gl_width, gl_height) in the given GL pixel format
// (3 bytes a pixel).
void read_window(uint8_t* out, GLenum format) { gfx_read_back(out, format, 1); }

// Encodes capture.pixels (blue, green, red, rows bottom to top) and writes it.
void write_tga(const char* path) {
    const int w = cfg.gl_width, h = cfg.gl_height;
    const size_t max = tga_encoded_max(w, h);
    if (capture.file.size() < max) capture.file.resize(max);
    const size_t size = tga_encode(capture.pixels.data(), w, h, cfg.compress_tga != 0, capture.file.data(), TGA_BGR);
    tga_write_file(path, capture.file.data(), size);
}

// Reads the window (0, 0, gl_width, gl_height) and writes it as a TGA file.
void capture_window(const char* path) {
    const int w = cfg.gl_width, h = cfg.gl_height;
    if (w <= 0 || h <= 0) return;
    const size_t bytes = static_cast<size_t>(w) * h * 3;
    if (capture.pixels.size() < bytes) capture.pixels.resize(bytes);
    read_window(capture.pixels.data(), GL_BGR);
    write_tga(path);
}

bool data_name_exists(const char* name) { return data_file_exists(name); }

}  // namespace

void gfx_read_back(void* out, GLenum format, int alignment) {
    GLint previous = GL_BACK;
    glGetIntegerv(GL_READ_BUFFER, &previous);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glReadPixels(0, 0, cfg.gl_width, cfg.gl_height, format, GL_UNSIGNED_BYTE, out);
    glReadBuffer(static_cast<GLenum>(previous));
}

void take_screenshot() {
    if (!capture.screenshot.empty()) return;
    const int index = screenshot_next_index(data_name_exists);
    if (index < 0) return;
    // Between frames the front buffer cannot be read back reliably (composited
    // or off-screen windows give black), and the back buffer is undefined after
    // the swap: the picture is taken from the next frame, just before its swap.
    capture.screenshot = screenshot_name(index);
}

void screenshot_capture_pending() {
    if (capture.screenshot.empty()) return;
    capture_window(capture.screenshot.c_str());
    capture.screenshot.clear();
}

void record_stream_open(const char* path) {
    std::string error;
    capture.stream = frame_stream_open(path, error);
    if (!capture.stream) log_error("Recording: %s", error.c_str());
}

void record_stream_close(bool report) {
    if (!capture.stream) return;
    std::string error;
    const bool written = frame_stream_close(capture.stream, error);
    capture.stream = nullptr;
    if (!written && report) log_error("Recording: %s", error.c_str());
}

void record_frame(unsigned index, int subframe, int subframes) {
    const int w = cfg.gl_width, h = cfg.gl_height;
    if (w <= 0 || h <= 0) return;
    const size_t bytes = static_cast<size_t>(w) * h * 3;
    const bool mixed = subframes > 1;
    const bool last = !mixed || subframe >= subframes - 1;
    const GLenum format = capture.stream ? GL_RGB : GL_BGR;
    if (mixed) {
        if (capture.subframe.size() < bytes) capture.subframe.resize(bytes);
        if (capture.mix.size() < bytes) capture.mix.resize(bytes);
        read_window(capture.subframe.data(), format);
        frame_mix_add(capture.mix.data(), capture.subframe.data(), bytes, subframe <= 0);
        if (!last) return;
    }
    if (capture.stream) {
        uint8_t* out = frame_stream_buffer(capture.stream, bytes);
        if (mixed) frame_mix_average(capture.mix.data(), bytes, subframes, out);
        else read_window(out, format);
        std::string error;
        if (!frame_stream_push(capture.stream, w, h, error)) {
            // In debug mode the demo goes on, without recording into a stream
            // that can take nothing more.
            record_stream_close(false);
            cfg.record = 0;
            log_error("Recording: %s", error.c_str());
        }
        return;
    }
    char name[32];
    std::snprintf(name, sizeof name, "video/%08u.tga", index / static_cast<unsigned>(mixed ? subframes : 1));
    if (!mixed) {
        capture_window(name);
        return;
    }
    if (capture.pixels.size() < bytes) capture.pixels.resize(bytes);
    frame_mix_average(capture.mix.data(), bytes, subframes, capture.pixels.data());
    write_tga(name);
}
