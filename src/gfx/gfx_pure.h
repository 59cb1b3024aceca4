// The GL-free part of the graphics platform (library vantor_gfx_pure): the
// picture geometry arithmetic, the texture pixel helpers and the TGA encoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ===========================================================================
// Picture geometry
// ===========================================================================

// The picture rectangle. Recomputed by gl_default_state and rtt_init.
struct RenderGeometry {
    int vpX = 0, vpY = 0;              // lower-left corner of the render viewport, window pixels
    int vpWidth = 640, vpHeight = 360;  // render viewport size, pixels
    int lowQualityHeight = 0;          // height of the upscaled picture (low quality, panoramic)
    float rttCoordU = 0.625f;          // texture extent of a viewport copy in a
    float rttCoordV = 0.703125f;       //   render-to-texture texture
    float aspectRatio = 16.0f / 9.0f;  // 16/9 panoramic, 4/3 otherwise; set by rtt_init
};
extern RenderGeometry render_geometry;

// The inputs of the geometry arithmetic (the gl_* keys of the same names).
struct GeometryInput {
    int width, height;         // gl_width, gl_height
    bool panoramic;            // gl_panoramic
    bool lowquality;           // gl_lowquality (after rtt_init's forcing)
    int rttWidth, rttHeight;   // gl_rttWidth, gl_rttHeight
};
// Pure: the geometry for `in`, keeping `aspectRatio` as given. No GL.
RenderGeometry render_geometry_compute(const GeometryInput& in, float aspectRatio);
// Pure: 16/9 when panoramic, else 4/3 (single precision).
float render_aspect_ratio(bool panoramic);
// The picture aspect ratio before rtt_init settles it: 16/9 (video defaults).
void video_set_aspect_default();

// ===========================================================================
// Texture pixels
// ===========================================================================

// Pure helpers (no GL), exposed for tests.
// Largest edge for a texture_detail value; values outside 0..5 are clamped.
int tex_detail_size(int detail);
// 1 is not a power of two, 0 is.
bool tex_is_pow2(int n);
// Bytes on the card: all mipmap levels down to 1 x 1 when `mipmaps`.
int tex_memory_estimate(int width, int height, int components, bool mipmaps);
// Nearest-neighbour rescale of w x h into dw x dh (3 or 4 bytes a pixel).
void tex_scale_rgb(const uint8_t* src, int w, int h, uint8_t* dst, int dw, int dh);
void tex_scale_rgba(const uint8_t* src, int w, int h, uint8_t* dst, int dw, int dh);

// ===========================================================================
// TGA files
// ===========================================================================

constexpr int TGA_HEADER_SIZE = 18;
constexpr int TGA_PACKET_MAX = 127;  // pixels in one run or raw packet

// Byte order of the pixels handed to the encoder (rows bottom to top, unpadded).
enum TgaLayout {
    TGA_RGB = 0,   // 3 bytes red, green, blue (glReadPixels GL_RGB)
    TGA_BGR = 1,   // 3 bytes blue, green, red (GL_BGR)
    TGA_BGRA = 2,  // 4 bytes blue, green, red, alpha; alpha is dropped (GL_BGRA)
};

// Largest file tga_encode can produce for a width x height picture.
size_t tga_encoded_max(int width, int height);
// Encodes a 24-bit TGA file (header + pixels), type 2 raw or type 10
// run-length, into `out`, which holds at least tga_encoded_max bytes.
// Returns the bytes written.
size_t tga_encode(const uint8_t* pixels, int width, int height, bool compress, uint8_t* out,
                  TgaLayout layout = TGA_RGB);
// The same into a vector, sized to the file.
void tga_encode(const uint8_t* pixels, int width, int height, bool compress,
                std::vector<uint8_t>& out, TgaLayout layout = TGA_RGB);
// Writes `size` bytes as a whole file in one call; false, silently, when it
// cannot be created or written.
bool tga_write_file(const char* path, const uint8_t* data, size_t size);
// Writes a TGA file (a plain file relative to the working directory) from
// red, green, blue pixels, rows bottom to top. Returns false, silently, when
// the file cannot be created or written.
bool tga_save(const char* path, const uint8_t* pixels, int width, int height, bool compress);

// "screen00.tga".."screen99.tga" for 0..99.
std::string screenshot_name(int index);
// First index whose name `exists` says is free, or -1 when all hundred exist.
int screenshot_next_index(bool (*exists)(const char* name));
