// objectShader: a scene placed by a formula, once or once at every vertex of
// a positioning scene. objectShader2: a private copy of a scene deformed
// every frame by a per-vertex and per-corner formula, placed by a second one.
#include <GL/glew.h>

#include <string>

#include "gfx/gfx.h"
#include "scene3d/objects.h"
#include "scene3d/scene3d.h"

namespace {

// The group formula places the whole pattern once; the object formula places each copy, and n is
// its "n" variable, set before every copy.
struct ObjectShaderState : TypeState {
    Scene* scene = nullptr;        // shared
    Scene* positions = nullptr;    // shared; none for "default"
    MaterialLayer* layers = nullptr;
    // Passed on to scene_draw_layers, truncated from params[0].
    int clear_depth = 0;
    PlacedExpression object;
    PlacedExpression group;
    double* n = nullptr;           // the object formula's copy number
};

struct ObjectShader2State : TypeState {
    Scene* reference = nullptr;  // shared, the rest shape
    Scene* drawn = nullptr;      // private, deformed
    MaterialLayer* layers = nullptr;
    int clear_depth = 0;
    DeformFormula vertex;
    PlacedExpression object;
    // Holds frame_count + 1 of the last error report, so 0 means none yet, and errors in frame 0
    // are reported too.
    unsigned reported_frame = 0;
};

// Joins strings first to first + count - 1, stopping at string_count; for example, joined(s, 4, 3)
// joins strings 4, 5 and 6 into one formula text.
std::string joined(const Section& s, int first, int count) {
    std::string text;
    for (int i = first; i < first + count && i < s.string_count; ++i) text += s.strings[i];
    return text;
}

// A scene that failed to load is skipped.
void draw_scene(Scene* scene, const MaterialLayer* layers, int clear_depth) {
    if (scene) scene_draw_layers(scene, layers, clear_depth);
}

void draw_points(const Scene& scene) {
    // Texturing is switched off for the points and switched back on, with fill mode, afterwards.
    glDisable(GL_TEXTURE_2D);
    glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
    glBegin(GL_POINTS);
    for (const SceneObject& o : scene.objects) {
        for (const Vertex& v : o.vertices) glVertex3f(v.pos[0], v.pos[1], v.pos[2]);
    }
    glEnd();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_TEXTURE_2D);
}

}  // namespace

static void objectshader_load() {
    const Section& s = *current_section;
    ObjectShaderState* st = section_state_make<ObjectShaderState>();
    // With fewer than ten strings the state stays empty: exec then pushes and pops the matrix and
    // draws nothing.
    if (s.string_count < 10) return;
    const std::string name = s.strings[0] + s.strings[1];
    st->scene = scene_load(name.c_str(), 1);
    if (!st->scene) section_error("ObjectShader: Error loading object %s for drawing", name.c_str());
    model_upload_tex(st->scene, s.strings[0].c_str());
    st->layers = layers_load(s.strings[2].c_str());
    // The literal "default" means no positioning scene: the object is drawn once, placed by the
    // object formula.
    if (s.strings[3] != "default") {
        st->positions = scene_load(s.strings[3].c_str(), 1);
        if (!st->positions) {
            section_error("ObjectShader: Error loading object %s for sources positioning", s.strings[3].c_str());
        }
    }
    placed_expression_compile(st->object, joined(s, 4, 3));
    placed_expression_compile(st->group, joined(s, 7, 3));
    // Looked up after compiling, so this is the address the formula reads; it is null when absent,
    // and exec checks for that.
    st->n = expr_holder_variable(st->object.holder, "n", 0.0);
    st->clear_depth = static_cast<int>(s.params[0]);
}

static void objectshader_exec() {
    ObjectShaderState* st = section_state<ObjectShaderState>();
    if (!st) return;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    if (!st->positions) {
        prepare_object(st->object);
        draw_scene(st->scene, st->layers, st->clear_depth);
    } else {
        // The group formula places the whole set once; each copy is then moved to a positioning
        // vertex and placed by the object formula inside its own push and pop, so placements do
        // not pile up.
        prepare_object(st->group);
        if (cfg.timing) draw_points(*st->positions);
        for (const SceneObject& o : st->positions->objects) {
            for (int j = 0; j < o.vertex_count(); ++j) {
                // n counts from 1 and starts again for each positioning object.
                if (st->n) *st->n = j + 1;
                glPushMatrix();
                const float* p = o.vertices[j].pos;
                glTranslatef(p[0], p[1], p[2]);
                prepare_object(st->object);
                draw_scene(st->scene, st->layers, st->clear_depth);
                glPopMatrix();
            }
        }
    }
    glPopMatrix();
}

static void objectshader2_load() {
    const Section& s = *current_section;
    ObjectShader2State* st = section_state_make<ObjectShader2State>();
    // With fewer than three strings nothing is loaded, and exec returns because drawn is null.
    if (s.string_count < 3) return;
    const std::string name = s.strings[0] + s.strings[1];
    // The same file is loaded twice; only `drawn` is written by the deformation.
    st->reference = scene_load(name.c_str(), 1);
    if (!st->reference) section_error("ObjectShader2: Error loading %s%s", s.strings[0].c_str(), s.strings[1].c_str());
    st->drawn = scene_load(name.c_str(), 0);
    if (!st->drawn) section_error("ObjectShader2: Error loading %s%s", s.strings[0].c_str(), s.strings[1].c_str());
    model_upload_tex(st->drawn, s.strings[0].c_str());
    st->clear_depth = static_cast<int>(s.params[0]);
    // Without all nine strings there are no formulas to run and no layers:
    // the section draws nothing.
    if (s.string_count < 9) return;
    st->vertex.holder.text = joined(s, 3, 3);
    // When compiling fails, ready stays false: exec skips deforming and draws the shape as loaded.
    deform_resolve(st->vertex, expression_compile(&st->vertex.holder) == EXPR_OK);
    placed_expression_compile(st->object, joined(s, 6, 3));
    st->layers = layers_load(s.strings[2].c_str());
}

static void objectshader2_init() {
    ObjectShader2State* st = section_state<ObjectShader2State>();
    // Copying the rest shape back makes every run start undeformed.
    if (st && st->reference && st->drawn) deform_reset(*st->reference, *st->drawn);
}

static void objectshader2_exec() {
    ObjectShader2State* st = section_state<ObjectShader2State>();
    if (!st || !st->drawn) return;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    prepare_object(st->object);
    if (st->vertex.ready && st->reference) {
        expression_set_engine_vars(&st->vertex.holder);
        int code;
        {
            // The budget lives only around the deform call and ends before any error is reported.
            SectionFormulaBudget budget;
            code = deform_scene(st->vertex, *st->reference, *st->drawn);
        }
        // Once in every frame it happens, not once per vertex.
        if (code != EXPR_OK && st->reported_frame != frame_count + 1) {
            st->reported_frame = frame_count + 1;
            section_error("objectShader2: prepare_object: Expression evaluation Error (%d): %s", code,
                          st->vertex.holder.text.c_str());
        }
    }
    // Normals are recomputed from the current positions every frame, even when no deformation ran.
    scene_compute_normals(*st->drawn);
    draw_scene(st->drawn, st->layers, st->clear_depth);
    glPopMatrix();
}

// objectShader: one param (depth clear), ten strings: directory, object, layer
// script, positioning object or "default", object formula (3), group formula (3).
SECTION_TYPE(29, objectShader, LEAVES_COLOR | LEAVES_BLEND_FUNC | LEAVES_LIGHTING,
             SECTION_HOOKS(nullptr, objectshader_load, nullptr, objectshader_exec, nullptr),
             SECTION_SHAPE({needs(SHAPE_PARAMS, 1, "1 param needed"),
                            needs(SHAPE_STRINGS, 10, SHAPE_ANY, "10 strings needed")},
                           {string_names(REF_SCENE, 0, 2),
                            string_names(REF_LAYERS, 2),
                            string_names_unless(REF_SCENE, 3, "default"),
                            string_names(REF_FORMULA, 4, 3),
                            string_names(REF_FORMULA, 7, 3)}));

// objectShader2: one param (depth clear), nine strings: directory, object,
// layer script, vertex formula (3), object formula (3).
SECTION_TYPE(30, objectShader2, LEAVES_COLOR | LEAVES_BLEND_FUNC | LEAVES_LIGHTING,
             SECTION_HOOKS(nullptr, objectshader2_load, objectshader2_init, objectshader2_exec, nullptr),
             SECTION_SHAPE({needs(SHAPE_PARAMS, 1, "ObjectShader: 1 param needed"),
                            needs(SHAPE_STRINGS, 3, SHAPE_ANY, "ObjectShader: 6 strings needed")},
                           {string_names(REF_SCENE, 0, 2),
                            string_names(REF_LAYERS, 2),
                            string_names(REF_FORMULA, 3, 3),
                            string_names(REF_FORMULA, 6, 3)}));
