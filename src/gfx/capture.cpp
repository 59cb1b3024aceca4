// Screenshots and frame recording: read the window back and hand it to the
// TGA writer. Recording keeps its buffers between frames so that a frame costs
// one readback, one encode into memory and one write.
#include "gfx/gfx_internal.h"  // first: GLEW before any GL header

#include <cstdio>
#include <string>
#include <vector>


namespace {

struct CaptureState {
    std::vector<uint8_t> pixels;  // window read back, blue, green, red, rows bottom to top
    std::vector<uint8_t> file;    // encoded TGA
    std::string screenshot;       // name of the screenshot the next frame writes
};
CaptureState capture;

// Reads the window (0, 0, gl_width, gl_height) from `buffer` and writes it.
void capture_window(const char* path, GLenum buffer) {
    const int w = cfg.gl_width, h = cfg.gl_height;
    if (w <= 0 || h <= 0) return;
    const size_t bytes = static_cast<size_t>(w) * h * 3;
    if (capture.pixels.size() < bytes) capture.pixels.resize(bytes);
    const size_t max = tga_encoded_max(w, h);
    if (capture.file.size() < max) capture.file.resize(max);

    GLint previous = GL_BACK;
    glGetIntegerv(GL_READ_BUFFER, &previous);
    glReadBuffer(buffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_BGR, GL_UNSIGNED_BYTE, capture.pixels.data());
    glReadBuffer(static_cast<GLenum>(previous));
    const size_t size = tga_encode(capture.pixels.data(), w, h, cfg.compress_tga != 0, capture.file.data(), TGA_BGR);
    tga_write_file(path, capture.file.data(), size);
}

bool data_name_exists(const char* name) { return data_file_exists(name); }

}  // namespace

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
    capture_window(capture.screenshot.c_str(), GL_BACK);
    capture.screenshot.clear();
}

void record_frame(unsigned index) {
    char name[32];
    std::snprintf(name, sizeof name, "video/%08u.tga", index);
    capture_window(name, GL_BACK);
}
