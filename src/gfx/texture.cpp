// Texture manager: 256 slots handed out in order, pictures read whole from the
// data files and decoded from memory, detail reduction, upload with the flag
// word's filter, wrap and environment, and a one-entry binding cache.
#include "gfx/gfx_internal.h"  // first: GLEW before any GL header
#include "gfx/picture.h"

#include <SDL2/SDL.h>
#include <GL/glu.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>


TextureSlots texture_slots;

namespace {

// The cached GL name and environment mode; -1 (all bits) when unknown.
struct BindCache {
    uint32_t name = 0xFFFFFFFFu;
    uint32_t env_mode = 0xFFFFFFFFu;
};
BindCache bind_cache;
const void* tex_owner = nullptr;  // tex_owner_set

void claim(Texture& t) {
    if (!tex_owner) {
        t.pinned = true;
    } else if (std::find(t.owners.begin(), t.owners.end(), tex_owner) == t.owners.end()) {
        t.owners.push_back(tex_owner);
    }
}

const char* gl_error_text(GLenum error) {
    return reinterpret_cast<const char*>(gluErrorString(error));
}

void release_pixels(Texture& t) {
    if (t.surface) {
        SDL_FreeSurface(t.surface);
        t.surface = nullptr;
    } else {
        std::free(t.pixels);
    }
    t.pixels = nullptr;
}

}  // namespace

Texture* tex_get(int slot) {
    if (slot < 0 || slot >= texture_slots.count) return nullptr;
    return texture_slots.slots[slot];
}

int tex_new() {
    int slot = 0;
    while (slot < texture_slots.count && texture_slots.slots[slot]) slot++;
    if (slot >= TEX_SLOT_MAX) {
        log_error("Too many textures (limited to %d)", TEX_SLOT_MAX);
        return -1;
    }
    if (slot == texture_slots.count) texture_slots.count++;
    texture_slots.slots[slot] = new Texture();
    claim(*texture_slots.slots[slot]);
    tex_set_flags(slot, 0);
    return slot;
}

const void* tex_owner_set(const void* owner) {
    const void* old = tex_owner;
    tex_owner = owner;
    return old;
}

int tex_release_owner(const void* owner) {
    if (!owner) return 0;
    int freed = 0;
    for (int i = 0; i < texture_slots.count; ++i) {
        Texture* t = texture_slots.slots[i];
        if (!t) continue;
        auto it = std::find(t->owners.begin(), t->owners.end(), owner);
        if (it == t->owners.end()) continue;
        t->owners.erase(it);
        if (!t->owners.empty() || t->pinned) continue;
        if (t->gl_name != 0xFFFFFFFFu && SDL_GL_GetCurrentContext()) {
            const GLuint name = t->gl_name;
            glDeleteTextures(1, &name);
        }
        release_pixels(*t);
        delete t;
        texture_slots.slots[i] = nullptr;
        freed++;
    }
    while (texture_slots.count > 0 && !texture_slots.slots[texture_slots.count - 1]) texture_slots.count--;
    // A freed GL name may come back for another picture: forget the binding.
    if (freed) tex_reset_binding();
    return freed;
}

int tex_slots_used() {
    int used = 0;
    for (int i = 0; i < texture_slots.count; ++i) used += texture_slots.slots[i] ? 1 : 0;
    return used;
}

int tex_new_buffer(int width, int height, uint32_t format, int components) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    if (components < 0) components = 0;
    const int slot = tex_new();
    Texture* t = tex_get(slot);
    if (!t) return -1;
    // Zeroed, so that a buffer drawn before it was ever filled shows black.
    const size_t bytes = static_cast<size_t>(width) * height * components;
    t->pixels = static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1));
    t->width = width;
    t->height = height;
    t->format = format;
    t->components = components;
    t->is_buffer = 1;
    return slot;
}

void tex_set_flags(int slot, uint32_t flags) {
    Texture* t = tex_get(slot);
    if (!t) return;
    t->flags = flags;
    t->target = (flags & TEX_1D) ? GL_TEXTURE_1D : GL_TEXTURE_2D;
    t->min_filter = (flags & TEX_LINEAR) ? GL_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
    if (flags & TEX_CLAMP) t->wrap = GL_CLAMP;
    else if (flags & TEX_CLAMP_TO_EDGE) t->wrap = GL_CLAMP_TO_EDGE;
    else t->wrap = GL_REPEAT;
    t->env_mode = (flags & TEX_MODULATE) ? GL_MODULATE : GL_REPLACE;
}

void tex_keep_pixels(int slot, bool keep) {
    if (Texture* t = tex_get(slot)) t->keep_pixels = keep ? 1 : 0;
}

namespace {

// tex_load, with the picture's bytes `given` (held by a scene) instead of read
// from the file `path`, which then only names them.
int load_picture(const char* path, int share, const std::string* given) {
    if (!path) path = "";
    if (share == 1 && play_state == PLAY_LOADING) {
        for (int i = 0; i < texture_slots.count; ++i) {
            Texture* t = texture_slots.slots[i];
            if (t && !t->is_buffer && strcasecmp(t->name.c_str(), path) == 0) {
                claim(*t);
                return i;
            }
        }
    }

    const char* dot = std::strrchr(path, '.');
    const char* ext = dot ? dot + 1 : nullptr;
    // The whole file in one read through the data-file layer, then decoded
    // from memory: the decoders read small pieces, and a damaged picture must
    // not turn each of them into a system call.
    SDL_Surface* surface = nullptr;
    PictureStatus status = PICTURE_FAILED;
    std::string bytes;
    if (given) {
        surface = picture_decode(reinterpret_cast<const uint8_t*>(given->data()), given->size(), ext, &status);
    } else {
        const DataFileStatus read = data_file_load(path, bytes, PICTURE_FILE_MAX);
        if (read == DATA_FILE_OK) {
            surface = picture_decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), ext, &status);
        } else if (read == DATA_FILE_MISSING) {
            SDL_SetError("Couldn't open %s", path);
        } else {
            SDL_SetError("%s", data_file_status_text(read, PICTURE_FILE_MAX).c_str());
        }
    }
    bytes = std::string();
    if (status == PICTURE_PALETTED) {
        log_error("Unsupported paletted texture '%s'\n  convert it to 24- or 32-bit", path);
        return -1;
    }
    if (!surface) {
        log_error("Error loading '%s': %s", path, SDL_GetError());
        return -1;
    }
    const SDL_PixelFormat* fmt = surface->format;
    uint32_t format;
    if (fmt->BitsPerPixel == 24 && fmt->BytesPerPixel == 3) {
        format = fmt->Rshift < fmt->Bshift ? GL_RGB : GL_BGR_EXT;
    } else if (fmt->BitsPerPixel == 32 && fmt->BytesPerPixel == 4) {
        format = fmt->Rshift < fmt->Bshift ? GL_RGBA : GL_BGRA_EXT;
    } else {
        SDL_FreeSurface(surface);
        log_error("Unsupported format in '%s'", path);
        return -1;
    }

    const int slot = tex_new();
    Texture* t = tex_get(slot);
    if (!t) {
        SDL_FreeSurface(surface);
        return -1;
    }
    const int comp = fmt->BytesPerPixel;
    const int w = surface->w, h = surface->h;
    t->name = path;
    t->width = t->decoded_width = w;
    t->height = t->decoded_height = h;
    t->components = comp;
    t->format = format;

    // Rows in the texture record are unpadded; a surface whose rows carry
    // padding is compacted first.
    const size_t row = static_cast<size_t>(w) * comp;
    if (static_cast<size_t>(surface->pitch) == row) {
        t->surface = surface;
        t->pixels = static_cast<uint8_t*>(surface->pixels);
    } else {
        const size_t bytes = row * static_cast<size_t>(h);
        t->pixels = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
        for (int y = 0; y < h; ++y) {
            std::memcpy(t->pixels + row * y, static_cast<uint8_t*>(surface->pixels) + surface->pitch * y, row);
        }
        SDL_FreeSurface(surface);
    }

    const int edge = tex_detail_size(cfg.texture_detail);
    const int nw = w < edge ? w : edge;
    const int nh = h < edge ? h : edge;
    if (nw == w && nh == h) return slot;
    uint8_t* scaled = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(nw) * nh * comp));
    if (comp == 3) tex_scale_rgb(t->pixels, w, h, scaled, nw, nh);
    else tex_scale_rgba(t->pixels, w, h, scaled, nw, nh);
    release_pixels(*t);
    t->pixels = scaled;
    t->width = nw;
    t->height = nh;
    return slot;
}

}  // namespace

int tex_load(const char* path, int share) { return load_picture(path, share, nullptr); }

int tex_load_bytes(const char* name, const std::string& bytes, int share) { return load_picture(name, share, &bytes); }

void tex_upload(int slot, int share) {
    Texture* t = tex_get(slot);
    if (!t) return;
    if (share == 1 && play_state == PLAY_LOADING && t->gl_name != 0xFFFFFFFFu) return;

    GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        log_error("tex_upload: Error before upload texture '%s': %s", t->name.c_str(), gl_error_text(error));
    }
    const bool mipmaps = t->min_filter == GL_LINEAR_MIPMAP_NEAREST;
    t->memory = tex_memory_estimate(t->width, t->height, t->components, mipmaps);

    GLuint name = 0;
    glGenTextures(1, &name);
    t->gl_name = name;
    glBindTexture(t->target, name);
    glTexParameteri(t->target, GL_TEXTURE_MIN_FILTER, t->min_filter);
    glTexParameteri(t->target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // GL_CLAMP filters the edge texels with the (black) border colour on
    // drivers that follow the letter of GL, which darkens the edges of every
    // stretched picture; clamping is what the flag asks for.
    const GLint wrap = t->wrap == GL_CLAMP ? GL_CLAMP_TO_EDGE : static_cast<GLint>(t->wrap);
    glTexParameteri(t->target, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(t->target, GL_TEXTURE_WRAP_T, wrap);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    // A slot uploaded before has released its pixels; the mipmap builder needs
    // real memory, so it gets a zeroed picture of the same size.
    const uint8_t* pixels = t->pixels;
    uint8_t* blank = nullptr;
    const size_t bytes = static_cast<size_t>(t->width) * t->height * t->components;
    const GLint comp = t->components;
    GLint internal = comp;
    if (gl_caps.texture_compression && cfg.texture_compression && !t->is_buffer) {
        if (comp == 3) internal = GL_COMPRESSED_RGB_ARB;
        else if (comp == 4) internal = GL_COMPRESSED_RGBA_ARB;
    }
    if (t->target == GL_TEXTURE_1D) {
        glTexImage1D(GL_TEXTURE_1D, 0, comp, t->width, 0, t->format, GL_UNSIGNED_BYTE, pixels);
    } else if (tex_is_pow2(t->width) && tex_is_pow2(t->height) && !(mipmaps && !gl_caps.generate_mipmap)) {
        if (mipmaps) glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
        glTexImage2D(GL_TEXTURE_2D, 0, internal, t->width, t->height, 0, t->format, GL_UNSIGNED_BYTE, pixels);
    } else if (t->width > 0 && t->height > 0) {
        if (!pixels) pixels = blank = static_cast<uint8_t*>(std::calloc(bytes, 1));
        gluBuild2DMipmaps(GL_TEXTURE_2D, comp, t->width, t->height, t->format, GL_UNSIGNED_BYTE, pixels);
    }
    std::free(blank);

    error = glGetError();
    if (error != GL_NO_ERROR) {
        log_error("tex_upload: Error uploading texture '%s': %s", t->name.c_str(), gl_error_text(error));
    }
    if (!t->keep_pixels) release_pixels(*t);
    tex_reset_binding();
}

void tex_bind(int slot) {
    const Texture* t = tex_get(slot);
    // A slot that failed to load or was never uploaded draws untextured.
    const uint32_t name = t && t->gl_name != 0xFFFFFFFFu ? t->gl_name : 0;
    const GLenum target = t ? t->target : GL_TEXTURE_2D;
    const uint32_t env = t ? t->env_mode : GL_REPLACE;
    if (name != bind_cache.name) {
        glBindTexture(target, name);
        bind_cache.name = name;
    }
    if (env != bind_cache.env_mode) {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, env);
        bind_cache.env_mode = env;
    }
}

void tex_reset_binding() {
    bind_cache = BindCache();
}

int tex_memory() {
    int64_t total = 0;
    for (int i = 0; i < texture_slots.count; ++i) {
        if (texture_slots.slots[i]) total += texture_slots.slots[i]->memory;
    }
    return total > INT32_MAX ? INT32_MAX : static_cast<int>(total);
}
