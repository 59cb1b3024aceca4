// Graphics platform: video and GL start-up, default state and drawing helpers,
// render-to-texture buffers and frame steps, textures, TGA capture.
//
// This header does not include any GL header, so that it can be included in
// any order. Code that calls GL includes <GL/glew.h> itself (before any other
// GL header); GL enumerants appear here as uint32_t.
//
// Everything runs on the main thread, which owns the GL context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/log.h"
#include "core/section.h"
#include "gfx/gfx_pure.h"

struct SDL_Surface;

// ===========================================================================
// Video (window, GL context, capabilities)
// ===========================================================================

// What the driver offers; filled once by gl_check_extensions, read-only after.
struct GlCaps {
    int32_t max_texture_size;       // GL_MAX_TEXTURE_SIZE (report only)
    int32_t texture_units;          // GL_MAX_TEXTURE_UNITS (report only)
    int32_t max_color_attachments;  // GL_MAX_COLOR_ATTACHMENTS_EXT (report only)
    int32_t max_draw_buffers;       // GL_MAX_DRAW_BUFFERS (report only)
    bool multitexture;              // required
    bool multisample;
    bool texture_compression;
    bool cube_map;     // required
    bool env_add;      // required
    bool env_combine;  // required
    bool env_dot3;
    bool has_shaders;  // all four ARB vertex/fragment program/shader extensions
    bool anisotropic;
    bool compiled_vertex_array;
    bool blend_subtract;   // required
    bool generate_mipmap;  // required
    bool wgl_extensions_string;  // window-system extension string: always false on Linux
    bool pbuffer;                // pbuffer group: always false on Linux
};
extern GlCaps gl_caps;

// Opens the window and GL context from the gl_* keys, probes the driver,
// initialises GLEW, applies the default state and creates the render-to-texture
// textures. Failures go through log_error.
void video_init();
// Shuts the SDL video subsystem down (window and context go with it).
void video_quit();
// Plain substring test on the GL extension string (and the window-system
// string when that flag is set, which it never is on Linux).
bool gl_extension_supported(const char* name);
// Zeroes and fills gl_caps; reports (debug mode); log_error when a required
// extension is missing; message box + warning when GLSL is missing.
void gl_check_extensions();
// The gl_info dump.
void gl_print_driver_info();

// ===========================================================================
// Default state, picture geometry, drawing helpers
// ===========================================================================

// Applies the default GL state (with the two error checks) and recomputes
// render_geometry from cfg.
void gl_default_state();
// 0..1 orthographic projection and identity modelview, both pushed; modelview
// left current. Pair with ortho_pop in the same hook.
void ortho_push();
// The same in window pixels: (0, 0) top left, (gl_width, gl_height) bottom
// right. Pair with ortho_pop.
void ortho_push_window_pixels();
void ortho_pop();
// Untextured quad (-0.005..1.005 square), counter-clockwise.
void draw_quad();
// Unit quad with texture coordinates 0..rttCoordU x 0..rttCoordV.
void draw_quad_rtt();

// Debug axes; draws only when both debug and timing are set.
void draw_axes();
// Units 0..3 on with GL_TEXTURE_2D (unit 3 left active); resets the bind cache.
void multitex_enable();
// Units 3..0 off, then GL_TEXTURE_2D on unit 0 again; resets the bind cache.
void multitex_disable();

// ===========================================================================
// Textures
// ===========================================================================

constexpr int TEX_SLOT_MAX = 256;

// Flag word of tex_set_flags.
enum : uint32_t {
    TEX_LINEAR = 0x01,         // GL_LINEAR, no mipmaps (else GL_LINEAR_MIPMAP_NEAREST)
    TEX_CLAMP_TO_EDGE = 0x02,  // wrap GL_CLAMP_TO_EDGE (else GL_REPEAT)
    TEX_CLAMP = 0x04,          // wrap GL_CLAMP (wins over TEX_CLAMP_TO_EDGE)
    TEX_MODULATE = 0x08,       // environment GL_MODULATE (else GL_REPLACE)
    TEX_1D = 0x10,             // GL_TEXTURE_1D of `width` texels
};

struct Texture {
    std::string name;            // path as given to tex_load; empty for buffers
    uint8_t* pixels = nullptr;   // rows first to last, `components` bytes a pixel, unpadded
    SDL_Surface* surface = nullptr;  // decoded picture while `pixels` points into it
    uint32_t gl_name = 0xFFFFFFFFu;  // texture object; all bits set until uploaded
    int32_t memory = 0;          // estimated bytes on the card (tex_upload)
    int32_t width = 0, height = 0;  // after the detail reduction
    int32_t decoded_width = 0, decoded_height = 0;  // as decoded; 0 for buffers
    int32_t components = 0;      // bytes per pixel
    uint32_t format = 0;         // GL_RGB, GL_RGBA, GL_BGR_EXT or GL_BGRA_EXT
    int32_t target = 0;          // GL_TEXTURE_2D or GL_TEXTURE_1D
    uint32_t flags = 0;          // as last given to tex_set_flags
    uint32_t min_filter = 0;     // GL_LINEAR or GL_LINEAR_MIPMAP_NEAREST
    uint32_t wrap = 0;           // GL_REPEAT, GL_CLAMP_TO_EDGE or GL_CLAMP
    uint32_t env_mode = 0;       // GL_REPLACE or GL_MODULATE
    uint32_t keep_pixels = 0;    // tex_upload leaves `pixels` in place
    uint32_t is_buffer = 0;      // never uploaded compressed
    // Who holds the slot: the sections whose load hooks took or shared it
    // (tex_owner_set). A slot taken with no owner set is the engine's
    // (`pinned`) and is never freed.
    std::vector<const void*> owners;
    bool pinned = false;
};

// The slot table. Slots are handed out lowest free first; a slot lives until
// the process ends unless every section holding it is deleted
// (tex_release_owner), which frees it for the next tex_new. `count` is one
// past the highest slot ever handed out; freed slots below it are null.
struct TextureSlots {
    Texture* slots[TEX_SLOT_MAX] = {};
    int count = 0;
};
extern TextureSlots texture_slots;

// The slot's record, or null for a number that is not a used slot.
Texture* tex_get(int slot);

// Next slot (zeroed record, flags 0). With all 256 used: log_error
// "Too many textures (limited to 256)" and -1 (debug mode carries on with -1).
int tex_new();
// A slot with an uninitialised width x height x components buffer, marked as
// buffer (never compressed). -1 when no slot is left.
int tex_new_buffer(int width, int height, uint32_t format, int components);
// Target, filter, wrap and environment from the flag word; GL follows at upload.
void tex_set_flags(int slot, uint32_t flags);
// tex_upload then leaves the pixels in place (they stay readable).
void tex_keep_pixels(int slot, bool keep);
// Loads a picture from the data folder or archive into a new slot, reduced to
// the detail size. With `share` 1 while loading, a slot already holding the
// same path (ignoring case) is returned instead. -1 on failure (logged).
int tex_load(const char* path, int share);
// The same for a picture held in memory (one embedded in a scene file);
// `name` names it for sharing and messages.
int tex_load_bytes(const char* name, const std::string& bytes, int share);
// Creates the GL texture from the slot's pixels (once per shared slot while
// loading); releases the pixels unless kept; resets the bind cache.
void tex_upload(int slot, int share);
// Binds the slot on the active unit and sets its environment mode, skipping
// what the cache says is already set. An invalid slot binds no texture.
void tex_bind(int slot);
// Forget the cache: the next tex_bind issues both calls.
void tex_reset_binding();
// The owner recorded for the slots handed out or shared from now on (a
// section, around its load hook); null: the engine's own, never freed.
// Returns the owner it replaces.
const void* tex_owner_set(const void* owner);
// Drops `owner` from every slot; a slot left with no owner (and not the
// engine's) is freed: its GL texture, pixels and record. Returns the number
// of slots freed.
int tex_release_owner(const void* owner);
// Slots in use now.
int tex_slots_used();
// Sum of the memory estimates of all slots, bytes.
int tex_memory();

// ===========================================================================
// Render-to-texture buffers and frame steps
// ===========================================================================

constexpr int RTT_BUFFER_COUNT = 10;
extern int screen_texture;  // slot; work copy of effects, low-quality upscale
extern int glow_texture;    // slot; glow effects
extern int rtt_buffers[RTT_BUFFER_COUNT];  // slots of "rtt0".."rtt9"

// Forces low quality when the buffers are smaller than the window, settles the
// geometry and aspect ratio, creates the twelve textures.
void rtt_init();
// Copies the render viewport into level 0 of the texture bound on the active unit.
void rtt_copy();
// Viewport, optional clear, default state. The frame loop calls it with
// `clear` before the section pass and without after it.
void frame_begin(bool clear);
// Low-quality upscale or letterbox lines; reports a pending GL error.
void frame_end();
// glFlush and buffer swap.
void frame_present();

// ===========================================================================
// Capture
// ===========================================================================

// Picks the next free screenshot name (checked through the data-file layer);
// the next frame_present writes the finished frame under it, before its swap.
// Nothing when all hundred names exist.
void take_screenshot();
// Saves the window as "video/%08d.tga" numbered by `index`, the frames
// recorded before it (so that the names have no gaps, whatever was not
// recorded); silently skips when the folder is missing. The frame loop calls
// it after frame_end. While a stream is open the frame goes to the stream
// instead. With `subframes` above 1 the window is sub-frame `subframe` (0
// first) of a frame: the sub-frames are summed and only their mean, at the
// last one, is written (its file numbered by index / subframes).
void record_frame(unsigned index, int subframe = 0, int subframes = 1);
// Recorded frames go to `path` (a file, a named pipe, "/dev/fd/N") as raw
// pixels (see frame_stream_open) from now on. log_error when it cannot be
// opened. A write that fails later (the reader has gone, the disk is full)
// is reported through log_error by the frame that finds it.
void record_stream_open(const char* path);
// Writes the frames still waiting and closes the stream; with `report`, a
// frame that could not be written is reported through log_error. Nothing
// without an open stream.
void record_stream_close(bool report);
// The preview channel's read of the window (0, 0, gl_width, gl_height), in
// two steps so that the frame loop never waits on it: preview_read_start
// starts it (into a pixel buffer object when GL has them, else at once);
// preview_read_finish, a frame later, puts the pixels (blue, green, red,
// alpha; rows from the bottom) into `bgra` with their size. False when no
// read was started or it could not be mapped. preview_read_release frees the
// buffer object (with the GL context still current).
void preview_read_start();
bool preview_read_finish(std::vector<uint8_t>& bgra, int& width, int& height);
void preview_read_release();

// ===========================================================================
// Keys
// ===========================================================================

// Key codes of keys_down: the window system's scancodes (USB usage numbers),
// which are below KEY_COUNT (512). The names the demo-control, free-camera
// and image-editing keys use.
enum KeyCode {
    KEY_RETURN = 40,
    KEY_ESCAPE = 41,
    KEY_SPACE = 44,
    KEY_F1 = 58,
    KEY_F2 = 59,
    KEY_F3 = 60,
    KEY_RIGHT = 79,
    KEY_LEFT = 80,
    KEY_DOWN = 81,
    KEY_UP = 82,
    KEY_LCTRL = 224,
    KEY_LSHIFT = 225,
    KEY_LALT = 226,
};

// Letters 'a'..'z' and digits '0'..'9' as key codes.
constexpr int key_letter(char c) { return 4 + (c - 'a'); }
constexpr int key_digit(char c) { return c == '0' ? 39 : 30 + (c - '1'); }
// True while the key is held.
inline bool key_held(int code) { return code >= 0 && code < KEY_COUNT && keys_down[code]; }

// ===========================================================================
// Sections
// ===========================================================================

// The shared blend and alpha convention around a drawing type's drawing.
void section_blend_begin(const Section& s, bool use_blend, bool use_alpha);
void section_blend_end(const Section& s, bool use_blend, bool use_alpha);

// The GL state guard of test builds: the state before each hook is compared
// with what the hook left, allowing what its type's `leaves` declares; a
// difference ends the run with GL_GUARD_EXIT_CODE after one line on standard
// error, "GL state guard: section type '%s', hook %s: %s". Installed when the
// build has it and the environment sets VANTOR_GL_GUARD=1; returns whether it
// was installed. Needs the GL context. With the guard on and the environment
// variable VANTOR_HOOK_TALLY naming a file, the process writes that file when
// it exits: one line "TYPE COUNT" per section type whose init or exec hook
// ran, with the number of those calls, in type-table order.
constexpr int GL_GUARD_EXIT_CODE = 70;
bool gl_state_guard_install();
