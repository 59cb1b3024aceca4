// Video start-up: the SDL window and GL context from the gl_* keys, the driver
// probe that fills gl_caps, GLEW, the driver dump and the shutdown.
#include "gfx/gfx_internal.h"  // first: GLEW before any GL header

#include <SDL2/SDL.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>


GlCaps gl_caps;
GlEntryPoints gl_entry;

namespace {

struct VideoState {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};
VideoState video;

template <class F>
bool fetch(F& fn, const char* name) {
    fn = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
    return fn != nullptr;
}

const char* yes_no(bool b) { return b ? "yes" : "no"; }

// The pixel format of a full-screen mode of `bpp` bits.
Uint32 pixel_format_for(int bpp) {
    switch (bpp) {
        case 15: return SDL_PIXELFORMAT_RGB555;
        case 16: return SDL_PIXELFORMAT_RGB565;
        case 24: return SDL_PIXELFORMAT_RGB24;
        default: return SDL_PIXELFORMAT_RGB888;
    }
}

void print_tokens(const char* text) {
    if (!text) return;
    std::string s(text);
    size_t pos = 0;
    while (pos < s.size()) {
        const size_t start = s.find_first_not_of(" ,\t\n", pos);
        if (start == std::string::npos) break;
        size_t end = s.find_first_of(" ,\t\n", start);
        if (end == std::string::npos) end = s.size();
        log_trace("   %s\n", s.substr(start, end - start).c_str());
        pos = end;
    }
}

}  // namespace

SDL_Window* video_window() { return video.window; }

bool gl_extension_supported(const char* name) {
    if (!name || !*name) return false;
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (ext && std::strstr(ext, name)) return true;
    // No window-system extension string on this platform (the flag stays clear).
    return false;
}

void gl_check_extensions() {
    gl_caps = GlCaps();
    gl_entry = GlEntryPoints();
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &gl_caps.max_texture_size);
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &gl_caps.texture_units);
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS_EXT, &gl_caps.max_color_attachments);
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &gl_caps.max_draw_buffers);
    // Limits a driver does not know raise GL_INVALID_ENUM; they read as 0.
    while (glGetError() != GL_NO_ERROR) {
    }

    GlEntryPoints& e = gl_entry;
    if (gl_extension_supported("GL_ARB_multitexture")) {
        bool all = fetch(e.ActiveTextureARB, "glActiveTextureARB");
        all = fetch(e.ClientActiveTextureARB, "glClientActiveTextureARB") && all;
        all = fetch(e.MultiTexCoord2fARB, "glMultiTexCoord2fARB") && all;
        all = fetch(e.MultiTexCoord2fvARB, "glMultiTexCoord2fvARB") && all;
        all = fetch(e.MultiTexCoord3fARB, "glMultiTexCoord3fARB") && all;
        all = fetch(e.MultiTexCoord3fvARB, "glMultiTexCoord3fvARB") && all;
        fetch(e.MultiTexCoord4fARB, "glMultiTexCoord4fARB");
        fetch(e.MultiTexCoord4fvARB, "glMultiTexCoord4fvARB");
        gl_caps.multitexture = all;
    }
    gl_caps.has_shaders = gl_extension_supported("GL_ARB_vertex_program") &&
                          gl_extension_supported("GL_ARB_vertex_shader") &&
                          gl_extension_supported("GL_ARB_fragment_program") &&
                          gl_extension_supported("GL_ARB_fragment_shader");
    gl_caps.multisample = gl_extension_supported("GL_ARB_multisample");
    if (gl_extension_supported("GL_ARB_texture_compression")) {
        gl_caps.texture_compression = fetch(e.CompressedTexImage2DARB, "glCompressedTexImage2DARB");
    }
    gl_caps.cube_map = gl_extension_supported("GL_ARB_texture_cube_map");
    gl_caps.env_add = gl_extension_supported("GL_ARB_texture_env_add");
    gl_caps.env_combine = gl_extension_supported("GL_ARB_texture_env_combine");
    gl_caps.env_dot3 = gl_extension_supported("GL_ARB_texture_env_dot3");
    gl_caps.anisotropic = gl_extension_supported("GL_EXT_texture_filter_anisotropic");
    if (gl_extension_supported("GL_EXT_compiled_vertex_array")) {
        const bool lock = fetch(e.LockArraysEXT, "glLockArraysEXT");
        const bool unlock = fetch(e.UnlockArraysEXT, "glUnlockArraysEXT");
        gl_caps.compiled_vertex_array = lock && unlock;
    }
    if (gl_extension_supported("GL_EXT_blend_subtract")) {
        gl_caps.blend_subtract = fetch(e.BlendEquationEXT, "glBlendEquationEXT");
    }
    gl_caps.generate_mipmap = gl_extension_supported("GL_SGIS_generate_mipmap");
    // The window-system extension string and the pbuffer group (WGL) have no
    // counterpart here: both flags stay clear.
    gl_caps.wgl_extensions_string = false;
    gl_caps.pbuffer = false;

    log_trace("\n%s", LOG_SEPARATOR);
    log_trace("Maximum texture size: %d\n", gl_caps.max_texture_size);
    log_trace("Number of TUs: %d\n", gl_caps.texture_units);
    log_trace("Maximum Color Attachments (buffers): %d\n", gl_caps.max_color_attachments);
    log_trace("Max draw buffers: %d\n", gl_caps.max_draw_buffers);
    log_trace("\n%s", LOG_SEPARATOR);
    log_trace("GL_ARB_multitexture: %s\n", yes_no(gl_caps.multitexture));
    log_trace("GL_ARB_vertex/program: %s\n", yes_no(gl_caps.has_shaders));
    log_trace("GL_ARB_multisample: %s\n", yes_no(gl_caps.multisample));
    log_trace("GL_ARB_texture_compression: %s\n", yes_no(gl_caps.texture_compression));
    log_trace("GL_ARB_texture_cube_map: %s\n", yes_no(gl_caps.cube_map));
    log_trace("GL_ARB_texture_env_add: %s\n", yes_no(gl_caps.env_add));
    log_trace("GL_ARB_texture_env_combine: %s\n", yes_no(gl_caps.env_combine));
    log_trace("GL_ARB_texture_env_dot3: %s\n", yes_no(gl_caps.env_dot3));
    log_trace("GL_EXT_texture_filter_anisotropic: %s\n", yes_no(gl_caps.anisotropic));
    log_trace("GL_EXT_compiled_vertex_array: %s\n", yes_no(gl_caps.compiled_vertex_array));
    log_trace("GL_EXT_blend_subtract: %s\n", yes_no(gl_caps.blend_subtract));
    log_trace("GL_SGIS_generate_mipmap: %s\n", yes_no(gl_caps.generate_mipmap));
    log_trace("WGL_EXT_extensions_string: %s\n", yes_no(gl_caps.wgl_extensions_string));
    log_trace("WGL_ARB_pbuffer... : %s\n", yes_no(gl_caps.pbuffer));

    if (!gl_caps.multitexture || !gl_caps.cube_map || !gl_caps.env_add || !gl_caps.env_combine ||
        !gl_caps.blend_subtract || !gl_caps.generate_mipmap) {
        log_error("Required extension not available. OpenGL 1.5 required");
    }
    if (!gl_caps.has_shaders) {
        // Waits for the user where a display exists; without one SDL fails at
        // once and the run goes on.
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "GLSL shader support not available",
                                 "Pixel shader 2.0 support not available.\nThe demo will run with disabled "
                                 "shaders, so aome scenes may appear badly.",
                                 nullptr);
        log_warning("Vertex/Pixel shader support not available, running demo with disabled shaders.");
    }
}

void gl_print_driver_info() {
    log_trace("\n%sOpenGL driver information\n", LOG_SEPARATOR);
    log_trace("vendor: %s\n", reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
    log_trace("renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    log_trace("version: %s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    std::fputs("standard extensions:\n", stdout);
    std::fflush(stdout);
    print_tokens(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
    log_trace("WGL extensions:\n");
}

// A software GL driver takes megabytes for every frame it draws (the
// triangles sorted into screen tiles, copies of the arrays of each draw) and
// frees them when the frame is done. By default the C library hands freed
// memory at the top of the heap back to the system, and serves large blocks
// with fresh mappings, so that the next frame faults every page in again and
// has it cleared by the kernel: with 100k small triangles that doubled the
// CPU time of a frame. The heap keeps up to 256 MiB free instead, and blocks
// below 32 MiB come from it.
static void keep_freed_memory() {
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
}

void video_init() {
    // Mesa's software drivers convert accumulation-buffer results to sRGB
    // while they offer sRGB framebuffers, which the engine never uses: without
    // them the accumulation buffer returns the picture unchanged. A value the
    // user set is kept.
    setenv("MESA_EXTENSION_OVERRIDE", "-GL_EXT_framebuffer_sRGB -GL_ARB_framebuffer_sRGB", 0);
    keep_freed_memory();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        log_error("Video initialization failed: %s", SDL_GetError());
        return;
    }
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) {
        log_error("Get video info failed: %s", SDL_GetError());
        desktop = SDL_DisplayMode{SDL_PIXELFORMAT_RGB888, cfg.gl_width, cfg.gl_height, 0, nullptr};
    }
    SDL_ShowCursor(cfg.debug ? SDL_ENABLE : SDL_DISABLE);

    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, cfg.gl_zbuffer);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, cfg.gl_stencil);
    if (cfg.gl_accum) {
        SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, 8);
    }
    if (cfg.gl_multisampling == 1 || cfg.gl_multisampling == 2) {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, cfg.gl_multisampling == 1 ? 2 : 4);
    } else {
        cfg.gl_multisampling = 0;
    }

    Uint32 flags = SDL_WINDOW_OPENGL;
    if (cfg.gl_fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
    else cfg.gl_bpp = static_cast<int>(SDL_BITSPERPIXEL(desktop.format));
    video.window = SDL_CreateWindow(cfg.demo_name.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    cfg.gl_width, cfg.gl_height, flags);
    if (video.window && cfg.gl_fullscreen) {
        SDL_DisplayMode want{pixel_format_for(cfg.gl_bpp), cfg.gl_width, cfg.gl_height, 0, nullptr};
        SDL_DisplayMode mode;
        if (SDL_GetClosestDisplayMode(0, &want, &mode)) SDL_SetWindowDisplayMode(video.window, &mode);
    }
    if (video.window) video.context = SDL_GL_CreateContext(video.window);
    if (!video.window || !video.context) {
        log_error("Set video mode failed: %s", SDL_GetError());
        return;
    }
    if (SDL_GL_MakeCurrent(video.window, video.context) != 0) {
        log_error("Set video mode failed: %s", SDL_GetError());
        return;
    }

    // A gamma of 1 leaves the display's own ramp (and calibration) alone.
    if (cfg.gl_gamma != 1.0f && cfg.gl_gamma > 0.0f) {
        Uint16 ramp[256];
        SDL_CalculateGammaRamp(cfg.gl_gamma, ramp);
        SDL_SetWindowGammaRamp(video.window, ramp, ramp, ramp);
    }

    GLbitfield clear = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_ACCUM_BUFFER_BIT;
    if (cfg.gl_stencil > 0) clear |= GL_STENCIL_BUFFER_BIT;
    glClear(clear);

    gl_check_extensions();
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    // glewInit loads the GL entry points first and the GLX extension layer
    // last. That last step gives up with GLEW_ERROR_NO_GLX_DISPLAY (which GLEW
    // prints as "Unknown error") whenever glXGetCurrentDisplay() answers null,
    // as it did now and then on a loaded machine with the context current and
    // GL answering. The engine never calls a GLX extension, and every GL entry
    // point is loaded by then, so only the GL steps' failures end start-up.
    if (result == GLEW_ERROR_NO_GLX_DISPLAY) {
        log_trace("GLEW: no GLX display for the GLX extensions; GL entry points loaded\n");
    } else if (result != GLEW_OK) {
        log_error("GLEW INIT failed: %s", reinterpret_cast<const char*>(glewGetErrorString(result)));
    }
    if (cfg.gl_info) gl_print_driver_info();
    gl_default_state();
    rtt_init();
}

void video_quit() {
    if (video.context) SDL_GL_DeleteContext(video.context);
    if (video.window) SDL_DestroyWindow(video.window);
    video = VideoState();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
