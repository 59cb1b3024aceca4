// objectMorph: a scene whose vertices and texture coordinates move from a
// start object to an end object over the section, placed by any number of
// nine-channel splines (scale, rotation x/y/z in degrees, translation) and
// drawn with a layer script. Strings: start object, end object, layer script,
// texture directory. Params: unused, interpolation (1 linear, 2 smooth, else
// the end object).
#include <GL/glew.h>

#include <cstdio>

#include "gfx/gfx.h"
#include "scene3d/scene3d.h"
#include "spline/spline.h"

namespace {

struct ObjectMorphState : TypeState {
    Scene* drawn = nullptr;  // private copies
    Scene* start = nullptr;
    Scene* end = nullptr;
    MaterialLayer* layers = nullptr;
    int interpolation = 0;
};

float lerp(float s, float e, float b) { return s + b * (e - s); }

}  // namespace

static void objectmorph_load() {
    const Section& s = *current_section;
    ObjectMorphState* st = section_state_make<ObjectMorphState>();
    if (s.string_count < 2) return;
    st->drawn = scene_load(s.strings[0].c_str(), 0);
    st->start = scene_load(s.strings[0].c_str(), 0);
    if (!st->start) section_error("ObjectMorph: Error loading start object %s", s.strings[0].c_str());
    st->end = scene_load(s.strings[1].c_str(), 0);
    if (!st->end) section_error("ObjectMorph: Error loading end object %s", s.strings[1].c_str());
    // Without a layer script nothing is drawn; without a texture folder the
    // map names are used as they stand.
    st->layers = s.string_count > 2 ? layers_load(s.strings[2].c_str()) : nullptr;
    printf("objectMorph: Base directory found in script. Loading textures...\n");
    model_upload_tex(st->drawn, s.string_count > 3 ? s.strings[3].c_str() : "");
    printf("done.\n");
    fflush(stdout);
    st->interpolation = static_cast<int>(s.params[1]);
}

static void objectmorph_exec() {
    const Section& s = *current_section;
    ObjectMorphState* st = section_state<ObjectMorphState>();
    if (!st || !st->drawn || !st->start || !st->end) return;
    const float t = s.duration > 0 ? s.run_time / s.duration : 1.0f;
    const float b = st->interpolation == 1 ? t : st->interpolation == 2 ? t * t * (3 - 2 * t) : 1.0f;

    // Objects, vertices, faces and corners beyond what both ends hold stay as they are.
    Scene& d = *st->drawn;
    for (size_t i = 0; i < d.objects.size() && i < st->start->objects.size() && i < st->end->objects.size(); ++i) {
        SceneObject& o = d.objects[i];
        const SceneObject& so = st->start->objects[i];
        const SceneObject& eo = st->end->objects[i];
        for (size_t j = 0; j < o.vertices.size() && j < so.vertices.size() && j < eo.vertices.size(); ++j) {
            for (int k = 0; k < 3; ++k) o.vertices[j].pos[k] = lerp(so.vertices[j].pos[k], eo.vertices[j].pos[k], b);
        }
        if (o.texcoord_set_count() == 0) continue;
        for (size_t f = 0; f < o.faces.size() && f < so.faces.size() && f < eo.faces.size(); ++f) {
            Face& face = o.faces[f];
            for (int c = 0; c < face.corner_count && c < so.faces[f].corner_count && c < eo.faces[f].corner_count;
                 ++c) {
                face.corners[c].u = lerp(so.faces[f].corners[c].u, eo.faces[f].corners[c].u, b);
                face.corners[c].v = lerp(so.faces[f].corners[c].v, eo.faces[f].corners[c].v, b);
            }
        }
    }

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    for (int k = 0; k < s.spline_count; ++k) {
        if (!s.splines[k]) continue;
        float c[SPLINE_MAX_CHANNELS] = {1, 1, 1, 0, 0, 0, 0, 0, 0};
        section_spline(k, s.run_time, c);
        glScalef(c[0], c[1], c[2]);
        glRotatef(c[3], 1, 0, 0);
        glRotatef(c[4], 0, 1, 0);
        glRotatef(c[5], 0, 0, 1);
        glTranslatef(c[6], c[7], c[8]);
    }
    scene_compute_normals(d);
    scene_draw_layers(&d, st->layers, 0);
    glPopMatrix();
}

// objectMorph: a scene morphing from a start to an end object, placed by its
// splines and drawn with a layer script.
SECTION_TYPE(28, objectMorph, LEAVES_COLOR | LEAVES_BLEND_FUNC | LEAVES_LIGHTING,
             SECTION_HOOKS(nullptr, objectmorph_load, nullptr, objectmorph_exec, nullptr),
             SECTION_SHAPE({needs(SHAPE_PARAMS, 2, "2 params needed"),
                            needs(SHAPE_STRINGS, 2, SHAPE_ANY, "at least 2 strings needed")},
                           {string_names(REF_SCENE, 0),
                            string_names(REF_SCENE, 1),
                            string_names(REF_LAYERS, 2),
                            string_names(REF_TEXT, 3)}));
