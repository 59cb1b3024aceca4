// prepare_object (formula placement of an object) and the drawing of
// billboard particles.
#include <GL/glew.h>

#include "core/section.h"
#include "gfx/gfx.h"
#include "scene3d/objects.h"

void placed_expression_compile(PlacedExpression& e, const std::string& text) {
    // The text is stored even when empty, so prepare_object can tell a formula that was never
    // given.
    e.holder.text = text;
    // An empty formula (a group formula beside "default", say) is no error:
    // it places nothing.
    if (!text.empty()) expression_compile(&e.holder);
    // The variables are resolved whether or not compiling succeeded.
    placement_resolve(e);
}

void prepare_object(PlacedExpression& e) {
    // A formula never given (a section short of strings) places nothing.
    if (e.holder.text.empty() && !e.holder.expression) return;
    expression_set_engine_vars(&e.holder);
    int code;
    {
        SectionFormulaBudget budget;
        code = expr_holder_eval(&e.holder);
    }
    // Storing frame_count + 1 keeps 0 free to mean no report yet, and repeated errors in the same
    // frame stay silent.
    if (code != EXPR_OK && e.reported_frame != frame_count + 1) {
        e.reported_frame = frame_count + 1;
        section_error("objectShader: prepare_object: Expression evaluation Error (%d): %s", code,
                      e.holder.text.c_str());
    }
    double v[PLACEMENT_VAR_COUNT];
    // A missing variable takes the same default placement_resolve gives: 0 for translation and
    // rotation, 1 for scale.
    for (int i = 0; i < PLACEMENT_VAR_COUNT; ++i) v[i] = e.vars[i] ? *e.vars[i] : (i >= 6 ? 1.0 : 0.0);
    double m[16];
    placement_matrix(v, m);
    glMatrixMode(GL_MODELVIEW);
    glMultMatrixd(m);
}

void billboard_particles_draw(const BillboardParticles& set) {
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // In the column-major modelview, elements 0, 4, 8 and 1, 5, 9 are the view's right and up
    // directions; scaling them by size and adding them to the position gives a quad facing the
    // viewer.
    const float right[3] = {m[0] * set.size, m[4] * set.size, m[8] * set.size};
    const float up[3] = {m[1] * set.size, m[5] * set.size, m[9] * set.size};
    glDepthMask(GL_FALSE);
    glBegin(GL_QUADS);
    // -2 differs from every slot, -1 (untextured) included, so the first alive particle always
    // binds its texture.
    int last = -2;  // none
    for (const Particle& p : set.particles) {
        if (!p.alive) continue;
        const int slot = p.texture >= 0 && p.texture < set.texture_count() ? set.textures[p.texture] : -1;
        // A texture cannot be bound between glBegin and glEnd, so the batch is closed and reopened
        // whenever the slot changes; particles in a row with the same slot share one batch.
        if (slot != last) {
            glEnd();
            tex_bind(slot);
            glBegin(GL_QUADS);
            last = slot;
        }
        glColor4f(p.colour[0], p.colour[1], p.colour[2], p.colour[3]);
        glTexCoord2f(0, 0);
        glVertex3f(p.pos[0] - right[0] + up[0], p.pos[1] - right[1] + up[1], p.pos[2] - right[2] + up[2]);
        glTexCoord2f(1, 0);
        glVertex3f(p.pos[0] + right[0] + up[0], p.pos[1] + right[1] + up[1], p.pos[2] + right[2] + up[2]);
        glTexCoord2f(1, 1);
        glVertex3f(p.pos[0] + right[0] - up[0], p.pos[1] + right[1] - up[1], p.pos[2] + right[2] - up[2]);
        glTexCoord2f(0, 1);
        glVertex3f(p.pos[0] - right[0] - up[0], p.pos[1] - right[1] - up[1], p.pos[2] - right[2] - up[2]);
    }
    glEnd();
    glDepthMask(GL_TRUE);
    glColor4f(1, 1, 1, 1);
}

std::vector<uint8_t> texture_rgb(const Texture& t) {
    std::vector<uint8_t> out;
    if (!t.pixels || t.width <= 0 || t.height <= 0 || t.components < 3) return out;
    // BGR layouts swap bytes 0 and 2; each pixel steps `components` bytes, which skips any alpha
    // byte.
    const bool bgr = t.format == GL_BGR_EXT || t.format == GL_BGRA_EXT;
    // width * height is computed in size_t, so large textures do not overflow int.
    const size_t count = static_cast<size_t>(t.width) * t.height;
    out.resize(count * 3);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = t.pixels + i * t.components;
        out[i * 3 + 0] = bgr ? p[2] : p[0];
        out[i * 3 + 1] = p[1];
        out[i * 3 + 2] = bgr ? p[0] : p[2];
    }
    return out;
}
