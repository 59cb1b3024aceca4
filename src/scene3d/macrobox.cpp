// macroBox: a textured box around the camera, drawn several times, each copy
// turned differently in the projection, with an animated alpha; and the sky
// box it draws.
#include <GL/glew.h>

#include "gfx/gfx.h"
#include "scene3d/camera_gl.h"
#include "scene3d/particles.h"
#include "sound/sound.h"

// A picture that fails to load yields a null box, which macrobox_exec reports and then skips.
std::unique_ptr<Skybox> skybox_load(const char* picture) {
    const int slot = tex_load(picture, 1);
    if (slot < 0) return nullptr;
    tex_set_flags(slot, TEX_LINEAR | TEX_CLAMP);
    return skybox_make(slot);
}

void skybox_draw(const Skybox& box, const Camera& camera, int buffer) {
    // Only indices 0 to RTT_BUFFER_COUNT - 1 draw from a render-to-texture buffer; -1 or any other
    // value draws the picture.
    const bool from_buffer = buffer >= 0 && buffer < RTT_BUFFER_COUNT;
    // Depth writes stay off while the box is drawn at the camera, so it leaves the depth buffer to
    // what is drawn after it; they are switched back on at the end.
    glDepthMask(GL_FALSE);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // Centring on the camera position keeps the box around the viewer wherever the camera goes.
    glTranslatef(camera.position[0], camera.position[1], camera.position[2]);
    glRotatef(270, 1, 0, 0);
    // The picture path binds the first face's slot once for all faces; the buffer path binds the
    // buffer again for each face.
    if (!from_buffer) tex_bind(box.faces[0].slot);
    for (const Skybox::Face& face : box.faces) {
        if (from_buffer) tex_bind(rtt_buffers[buffer]);
        glBegin(GL_QUADS);
        for (int c = 0; c < 4; ++c) {
            glTexCoord2fv(face.st[c]);
            glVertex3fv(box.corners[face.corners[c]]);
        }
        glEnd();
    }
    glPopMatrix();
    glDepthMask(GL_TRUE);
}

namespace {

enum MacroSource { SOURCE_PICTURE = 1, SOURCE_BUFFER = 2 };

struct MacroBoxState : TypeState {
    std::unique_ptr<Skybox> box;
    float alpha_start = 0, alpha_end = 0;
    int copies = 0;
    int source = 0;   // SOURCE_PICTURE, SOURCE_BUFFER; anything else draws nothing
    int buffer = -1;  // for SOURCE_BUFFER
};

}  // namespace

static void macrobox_load() {
    const Section& s = *current_section;
    MacroBoxState* st = section_state_make<MacroBoxState>();
    // When the shape check fails, the state keeps source 0 and no box, and exec returns at the
    // missing box.
    if (!section_shape_holds(s)) return;
    st->source = static_cast<int>(truncate_clamped(s.params[4], 1 << 30));
    if (st->source == SOURCE_BUFFER) {
        // Example: params[5] = 3.7 truncates to buffer 3; -1, or RTT_BUFFER_COUNT and above, is
        // rejected and source becomes 0, so nothing is drawn even though the box still loads.
        const long long buffer = truncate_clamped(s.params[5], 1 << 30);
        if (buffer < 0 || buffer >= RTT_BUFFER_COUNT) {
            section_error("macrobox: render-to-texture buffer %lld does not exist (0 to 9)", buffer);
            st->source = 0;
        } else {
            st->buffer = static_cast<int>(buffer);
        }
    }
    st->box = skybox_load(s.strings[0].c_str());
    // For a buffer source the picture is loaded but not given these flags or uploaded, because the
    // buffers are bound instead.
    if (st->box && st->source != SOURCE_BUFFER) {
        tex_set_flags(st->box->faces[0].slot, TEX_LINEAR | TEX_CLAMP_TO_EDGE);
        tex_upload(st->box->faces[0].slot, 1);
    }
    // Zero or a negative count makes the draw loop run zero times.
    st->copies = static_cast<int>(truncate_clamped(s.params[0], 1 << 30));
    st->alpha_start = s.params[1];
    st->alpha_end = s.params[2];
}

static void macrobox_exec() {
    const Section& s = *current_section;
    MacroBoxState* st = section_state<MacroBoxState>();
    if (!st) return;
    if (!current_camera) {
        log_trace("macrobox: no camera is present");
        return;
    }
    if (!st->box) {
        log_trace("macrobox: skybox does not exist");
        return;
    }
    section_blend_begin(s, true, false);
    const float alpha =
        macrobox_alpha(st->alpha_start, st->alpha_end, s.run_time, s.duration, s.params[3] == 1.0f, beat_level);
    // The picture replaces the colour and keeps only this alpha; the buffers
    // modulate, so they are drawn white, or they would show black.
    const float grey = st->source == SOURCE_BUFFER ? 1.0f : 0.0f;
    glColor4f(grey, grey, grey, alpha);
    // Each copy pushes the projection, rotates it about (1, 2, 0) by an angle from run time and
    // copy index, draws and pops, so the copies differ only in that turn.
    for (int i = 0; i < st->copies; ++i) {
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glRotatef(macrobox_angle(s.run_time, i), 1, 2, 0);
        if (st->source == SOURCE_PICTURE) skybox_draw(*st->box, *current_camera, -1);
        if (st->source == SOURCE_BUFFER) skybox_draw(*st->box, *current_camera, st->buffer);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
    }
    // The colour is reset and the camera's projection and view are applied again, so what follows
    // starts from the camera's matrices.
    glColor4f(0, 0, 0, 1);
    camera_set_projection(*current_camera);
    camera_set_view(*current_camera);
    section_blend_end(s, true, false);
}

// macroBox: six params (copies, alpha at start and end, beat flag, source,
// buffer), one picture.
SECTION_TYPE(27, macroBox, LEAVES_MATRICES | LEAVES_COLOR | LEAVES_BLEND_FUNC,
             SECTION_HOOKS(nullptr, macrobox_load, nullptr, macrobox_exec, nullptr),
             SECTION_SHAPE({needs(SHAPE_PARAMS, 6, "macrobox: 6 params needed"),
                            needs(SHAPE_STRINGS, 1, "macrobox: 1 string needed")},
                           {string_names(REF_PICTURE, 0)}));
