// Reading the window back for the preview channel without waiting on it: the
// read goes into a pixel buffer object and is taken one frame later, when
// the driver has had a frame's time to finish it. Without pixel buffer
// objects the window is read at once.
#include "gfx/gfx_internal.h"  // first: GLEW before any GL header

#include <cstring>
#include <vector>

namespace {

struct PreviewRead {
    GLuint pbo = 0;
    bool pending = false;
    int width = 0, height = 0;
    std::vector<uint8_t> direct;  // the read without a buffer object
};
PreviewRead preview_read;

bool pbo_available() { return GLEW_VERSION_2_1 || GLEW_ARB_pixel_buffer_object; }

}  // namespace

void preview_read_start() {
    PreviewRead& r = preview_read;
    r.width = cfg.gl_width;
    r.height = cfg.gl_height;
    if (r.width <= 0 || r.height <= 0) return;
    const size_t bytes = static_cast<size_t>(r.width) * r.height * 4;
    if (!pbo_available()) {
        r.direct.resize(bytes);
        gfx_read_back(r.direct.data(), GL_BGRA, 4);
        r.pending = true;
        return;
    }
    if (!r.pbo) glGenBuffers(1, &r.pbo);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, r.pbo);
    glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_READ);
    gfx_read_back(nullptr, GL_BGRA, 4);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    r.pending = true;
}

bool preview_read_finish(std::vector<uint8_t>& bgra, int& width, int& height) {
    PreviewRead& r = preview_read;
    if (!r.pending) return false;
    r.pending = false;
    width = r.width;
    height = r.height;
    const size_t bytes = static_cast<size_t>(r.width) * r.height * 4;
    if (!r.pbo) {
        bgra.swap(r.direct);
        return bgra.size() >= bytes;
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, r.pbo);
    const void* mapped = glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY);
    if (mapped) {
        bgra.resize(bytes);
        memcpy(bgra.data(), mapped, bytes);
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return mapped != nullptr;
}

void preview_read_release() {
    if (preview_read.pbo) glDeleteBuffers(1, &preview_read.pbo);
    preview_read = PreviewRead();
}
