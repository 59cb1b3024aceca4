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

// ===========================================================================
// Recorded frames: sub-frame mixing and the frame stream
// ===========================================================================

// Adds `bytes` pixel bytes into `sum` (set instead of added when `first`).
// With at most 256 sub-frames a sum cannot overflow.
void frame_mix_add(uint16_t* sum, const uint8_t* pixels, size_t bytes, bool first);
// The mean of `count` (1 to 256) added sub-frames, rounded to nearest.
void frame_mix_average(const uint16_t* sum, size_t bytes, int count, uint8_t* out);

// Recorded frames handed to a file or a pipe as they come: raw 24-bit pixels,
// red, green, blue, the top row first, width x height x 3 bytes a frame, no
// header (ffmpeg's "rawvideo" with "rgb24"). A thread of the stream does the
// writing, so the renderer goes on with the next frame; at most
// FRAME_STREAM_DEPTH frames wait, whatever the size, so memory stays bounded.
// A write error (the reader has gone, the disk is full) ends the writing; the
// next push or the close reports it. SIGPIPE is blocked in the writing
// thread: a reader that has gone gives an error, not the end of the process.
constexpr int FRAME_STREAM_DEPTH = 3;
struct FrameStream;
// Opens (creates or truncates) `path` for writing; a descriptor the process
// inherited is reached as "/dev/fd/N". Null with `error` set when it cannot.
FrameStream* frame_stream_open(const char* path, std::string& error);
// A buffer of `bytes` for the next frame, waiting while every buffer is
// queued. Fill it (rows bottom to top, as glReadPixels gives them) and push.
uint8_t* frame_stream_buffer(FrameStream* stream, size_t bytes);
// Queues the buffer last handed out as a width x height frame. False, with
// `error` set, once writing has failed (the frame is then dropped).
bool frame_stream_push(FrameStream* stream, int width, int height, std::string& error);
// Writes what is queued, closes the file and frees the stream. False, with
// `error` set, when any write or the close failed.
bool frame_stream_close(FrameStream* stream, std::string& error);
