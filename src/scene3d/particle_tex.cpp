// particleTex: every bright pixel of a picture becomes a particle of its
// colour; over the section's life the particles fly in from random offsets
// and assemble the picture, or fly apart.
#include <GL/glew.h>

#include "gfx/gfx.h"
#include "scene3d/particles.h"

namespace {

struct TexParticlesState : TypeState {
    std::vector<TexParticle> particles;
    std::vector<BrushVertex> quads;  // reused every frame
    int picture = -1, brush = -1;
    float size = 0;
    // World distance between neighbouring pixels' particles (param 0).
    float spacing = 0;
    float half_width = 0, half_height = 0;
};

void draw_particles(TexParticlesState& st) {
    if (st.particles.empty()) return;
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // The eye's right and up from the modelview rows, already scaled by the particle size, so each
    // quad has side 2 * size and faces the viewer.
    const float right[3] = {m[0] * st.size, m[4] * st.size, m[8] * st.size};
    const float up[3] = {m[1] * st.size, m[5] * st.size, m[9] * st.size};
    brush_quads(st.particles, right, up, st.quads);
    // Depth writes are off while drawing so translucent particles do not hide one another; they
    // are turned back on at the end.
    glDepthMask(GL_FALSE);
    tex_bind(st.brush);
    // glInterleavedArrays enables the texture, colour and vertex arrays itself, which is why the
    // three are disabled after drawing.
    glInterleavedArrays(GL_T2F_C4UB_V3F, 0, st.quads.data());
    glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(st.quads.size()));
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    // The last particle's colour stays current.
    glColor4ubv(st.particles.back().colour);
    glDepthMask(GL_TRUE);
}

}  // namespace

static void particletex_load() {
    const Section& s = *current_section;
    TexParticlesState* st = section_state_make<TexParticlesState>();
    // If the parameter and string counts do not fit, the state stays empty and exec returns at
    // once.
    if (!section_shape_holds(s)) return;
    st->picture = tex_load(s.strings[0].c_str(), 1);
    if (st->picture < 0) return;
    // The pixels are kept so that texture_rgb can read them just below.
    tex_keep_pixels(st->picture, true);
    st->size = s.params[1];
    const Texture* t = tex_get(st->picture);
    const std::vector<uint8_t> rgb = texture_rgb(*t);
    if (rgb.empty()) {
        section_error("particleTex: the pixels of %s are not readable", s.strings[0].c_str());
    } else {
        // The spread from param 2 is clamped to ±2^32 here and limited again to 32 bits inside the
        // build. Param 6, the start alpha, sets the first alpha.
        tex_particles_build(rgb.data(), t->width, t->height, truncate_clamped(s.params[2], 1LL << 32), s.params[6],
                            st->particles);
    }
    st->brush = tex_load(s.strings[1].c_str(), 1);
    tex_set_flags(st->brush, TEX_MODULATE);
    tex_upload(st->brush, 1);
    tex_upload(st->picture, 1);
    st->spacing = s.params[0];
    // Half of the picture's world extent, subtracted in tex_particles_place to centre it.
    st->half_width = t->width * st->spacing * 0.5f;
    st->half_height = t->height * st->spacing * 0.5f;
}

static void particletex_exec() {
    const Section& s = *current_section;
    TexParticlesState* st = section_state<TexParticlesState>();
    if (!st || st->particles.empty()) return;
    // Any non-zero param 8 selects assembling: the particles fly in. Zero makes them fly apart.
    const float f = tex_particles_easing(s.run_time, s.duration, s.params[8] != 0);
    const uint8_t alpha = tex_particles_alpha(s.params[6], s.params[7], s.run_time, s.duration);
    tex_particles_place(st->particles, st->spacing, st->half_width, st->half_height, f, alpha);
    section_blend_begin(s, true, false);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // The translation comes from params 3 to 5. The -90 degree turn then stands the row-along-x
    // layout upright: columns go right and rows go down.
    glTranslatef(s.params[3], s.params[4], s.params[5]);
    glRotatef(-90, 0, 0, 1);
    draw_particles(*st);
    glPopMatrix();
    section_blend_end(s, true, false);
}

// particleTex: nine params (spacing, particle size, spread, translation x y
// z, alpha at start and end, direction), picture and brush strings.
SECTION_TYPE(33, particleTex, LEAVES_COLOR | LEAVES_BLEND_FUNC,
             SECTION_HOOKS(nullptr, particletex_load, nullptr, particletex_exec, nullptr),
             SECTION_SHAPE({needs(SHAPE_PARAMS, 9, "9 params needed"), needs(SHAPE_STRINGS, 2, "2 strings needed")},
                           {string_names(REF_PICTURE, 0), string_names(REF_PICTURE, 1)}));
