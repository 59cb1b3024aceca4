// Screenshots and frame recording: read the window back and hand it to the
// TGA writer. Recording keeps its buffers between frames so that a frame costs
// one readback, one encode into memory and one write.
#include "gfx/gfx_internal.h"  // first: GLEW before any GL header

#include <cstdio>
#include <vector>


namespace {

struct CaptureState {
    std::vector<uint8_t> pixels;  // window read back, blue, green, red, rows bottom to top
    std::vector<uint8_t> file;    // encoded TGA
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
    const int index = screenshot_next_index(data_name_exists);
    if (index < 0) return;
    // Taken between frames, after the swap: the front buffer holds what is shown.
    capture_window(screenshot_name(index).c_str(), GL_FRONT);
}

void record_frame() {
    char name[32];
    std::snprintf(name, sizeof name, "video/%08u.tga", frame_count);
    capture_window(name, GL_BACK);
}
