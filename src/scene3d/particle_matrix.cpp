// particleMatrix2: particles born at random vertices of a scene, moved,
// coloured, sized and killed by a formula per particle, each showing a
// render-to-texture buffer.
#include <GL/glew.h>

#include <string>

#include "core/section.h"
#include "gfx/gfx.h"
#include "scene3d/particles.h"
#include "scene3d/scene.h"

namespace {

struct MatrixState : TypeState {
    Scene* emitter = nullptr;
    // The index into rtt_buffers that particles_draw reads without further checks. Load only makes
    // the state usable when this is 0 or above.
    int buffer = -1;      // 0..9; -1: the section draws nothing
    int depth_flag = 1;   // 1: no depth test while drawing
    float u_extent = 1, v_extent = 1;
    bool usable = false;  // everything the exec hook needs was loaded
    MatrixParticles set;
    MatrixUpdateFormula update;
    MatrixGenerateFormula generate;
    std::vector<MatrixVertex> quads;  // reused every frame
    // Storing frame_count + 1 means the initial 0 never matches a real frame marker.
    unsigned generate_reported = 0, update_reported = 0;  // frame_count + 1 of the last message
};

// Reports a formula error once in every frame it happens.
void report_once_a_frame(unsigned& reported, const char* what, int code, const ExpressionHolder& h) {
    // Nothing is reported for success, and at most one message per counter per frame. The generate
    // and update formulas each have their own counter.
    if (code == EXPR_OK || reported == frame_count + 1) return;
    reported = frame_count + 1;
    section_error("particleMatrix2: %s: Expression evaluation Error (%d): %s", what, code, h.text.c_str());
}

// The emitter's vertices as points (the timing display).
void draw_emitter_points(const Scene& scene) {
    glDisable(GL_TEXTURE_2D);
    // Point mode is set for the timing display and set back to fill afterwards, so later sections
    // draw filled polygons.
    glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
    glEnableClientState(GL_VERTEX_ARRAY);
    for (const SceneObject& o : scene.objects) {
        if (o.vertex_count() == 0) continue;
        glVertexPointer(3, GL_FLOAT, sizeof(Vertex), o.vertices[0].pos);
        glDrawArrays(GL_POINTS, 0, o.vertex_count());
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_TEXTURE_2D);
}

void particles_generate(MatrixState& st) {
    const Section& s = *current_section;
    double rate, initial;
    int code;
    {
        // The budget object lives only in this block, so it covers just this evaluation.
        SectionFormulaBudget budget;
        code = matrix_generate_eval(st.generate, rate, initial);
    }
    report_once_a_frame(st.generate_reported, "particles_generate", code, st.generate.holder);
    const long long n = matrix_emission_count(rate, initial, time_step, st.set.first_emission);
    // Only the first object of the emitter scene provides vertices. A missing scene or empty scene
    // gives a null emitter, and nothing is emitted.
    const SceneObject* emitter = st.emitter && !st.emitter->objects.empty() ? &st.emitter->objects[0] : nullptr;
    const long long dropped = matrix_emit(st.set, n, emitter, s.run_time);
    // cap_warned is cleared by reset(), so this warning appears at most once per activation.
    if (dropped > 0 && !st.set.cap_warned) {
        st.set.cap_warned = true;
        log_warning("particleMatrix2: more than %d particles, the rest of the emission is dropped",
                    MATRIX_PARTICLE_CAP);
    }
}

void particles_update(MatrixState& st) {
    int code;
    {
        SectionFormulaBudget budget;
        code = matrix_update(st.set, st.update, current_section->run_time);
    }
    report_once_a_frame(st.update_reported, "particles_update", code, st.update.place.holder);
}

void particles_draw(MatrixState& st) {
    if (cfg.timing && st.emitter) draw_emitter_points(*st.emitter);
    const int slot = rtt_buffers[st.buffer];
    tex_set_flags(slot, TEX_MODULATE);
    tex_bind(slot);
    float m[16];
    // The first and second rows of the modelview rotation give the eye's right and up directions
    // in object space. Quads built from them face the viewer.
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    const float right[3] = {m[0], m[4], m[8]};
    const float up[3] = {m[1], m[5], m[9]};
    const int quads =
        matrix_quads(st.set, right, up, render_geometry.aspectRatio, st.u_extent, st.v_extent, st.quads);
    if (quads > 0) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, sizeof(MatrixVertex), st.quads[0].st);
        glColorPointer(4, GL_FLOAT, sizeof(MatrixVertex), st.quads[0].rgba);
        glVertexPointer(3, GL_FLOAT, sizeof(MatrixVertex), st.quads[0].xyz);
        glDrawArrays(GL_QUADS, 0, quads * 4);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        // The colour the last quad was drawn in stays current.
        glColor4fv(st.quads.back().rgba);
    }
    // The modulate flag is cleared again so the shared render-to-texture slot keeps no flag set by
    // this section.
    tex_set_flags(slot, 0);
}

}  // namespace

static void particlematrix2_load() {
    const Section& s = *current_section;
    MatrixState* st = section_state_make<MatrixState>();
    // Without at least 1 param and 9 strings, load returns before setting buffer, so usable stays
    // false and exec does nothing.
    if (s.param_count < 1 || s.string_count < 9) return;
    st->emitter = scene_load(s.strings[0].c_str(), 1);
    if (!st->emitter) section_error("particleMatrix2: Error loading %s", s.strings[0].c_str());
    // The optional second parameter defaults to 1, which disables the depth test while drawing.
    st->depth_flag = s.param_count >= 2 ? static_cast<int>(truncate_clamped(s.params[1], 1 << 30)) : 1;
    const long long buffer = truncate_clamped(s.params[0], 1 << 30);
    if (buffer < 0 || buffer >= RTT_BUFFER_COUNT) {
        section_error("particleMatrix2: render-to-texture buffer %lld does not exist (0 to 9)", buffer);
    } else {
        st->buffer = static_cast<int>(buffer);
    }
    std::string update;
    // The update formula is the concatenation of strings 2 to 8, in order.
    for (int i = 2; i < 9; ++i) update += s.strings[i];
    st->update.place.holder.text = update;
    matrix_formula_resolve(st->update, expression_compile(&st->update.place.holder) == EXPR_OK);
    st->generate.holder.text = s.strings[1];
    matrix_generate_resolve(st->generate, expression_compile(&st->generate.holder) == EXPR_OK);
    st->set.reset();
    // The ratio of viewport size to render-to-texture size is the portion of the buffer that holds
    // the image. A 1280-pixel viewport in a 2048-pixel buffer gives 0.625.
    st->u_extent = static_cast<float>(render_geometry.vpWidth) / static_cast<float>(cfg.gl_rttWidth);
    st->v_extent = static_cast<float>(render_geometry.vpHeight) / static_cast<float>(cfg.gl_rttHeight);
    // A missing emitter scene does not make the section unusable. Emission then simply yields
    // nothing.
    st->usable = st->buffer >= 0;
}

static void particlematrix2_init() {
    MatrixState* st = section_state<MatrixState>();
    // Each activation starts empty, with the initial particles due again.
    if (st) st->set.reset();
}

static void particlematrix2_end() {
    MatrixState* st = section_state<MatrixState>();
    if (!st) return;
    st->set.particles.clear();
    // shrink_to_fit releases the particle and vertex memory between activations; clear alone would
    // keep the capacity.
    st->set.particles.shrink_to_fit();
    st->quads.clear();
    st->quads.shrink_to_fit();
}

static void particlematrix2_exec() {
    const Section& s = *current_section;
    MatrixState* st = section_state<MatrixState>();
    if (!st || !st->usable) return;
    section_blend_begin(s, true, true);
    draw_axes();
    if (st->depth_flag == 1) glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // The engine variables are set in both holders before either formula runs this frame.
    expression_set_engine_vars(&st->update.place.holder);
    expression_set_engine_vars(&st->generate.holder);
    // Generation runs even with no particles, so the first emission, including the initial
    // particles, can happen.
    particles_generate(*st);
    if (st->set.count() > 0) {
        particles_update(*st);
        // Placement comes after the update pass, so it sees what that pass left in the shared
        // formula's variables.
        prepare_object(st->update.place);
        particles_draw(*st);
    }
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    // This mirrors the disable above: the depth test is turned back on only if this section turned
    // it off.
    if (st->depth_flag == 1) glEnable(GL_DEPTH_TEST);
    section_blend_end(s, true, true);
}

// particleMatrix2: params buffer 0..9 [, depth flag]; nine strings: emitter
// scene, generate formula, update formula (7).
SECTION_TYPE(32, particleMatrix2, LEAVES_COLOR | LEAVES_BLEND_FUNC,
             SECTION_HOOKS(nullptr, particlematrix2_load, particlematrix2_init, particlematrix2_exec, particlematrix2_end),
             SECTION_SHAPE({needs(SHAPE_PARAMS, 1, SHAPE_ANY, "at least 1 param needed"),
                            needs(SHAPE_STRINGS, 9, "9 strings needed")},
                           {string_names(REF_SCENE, 0), string_names(REF_FORMULA, 1), string_names(REF_FORMULA, 2, 7)}));
