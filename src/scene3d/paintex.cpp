// paintex: a picture painted from left to right over the section's life, a
// column of brush particles (one per picture row, coloured by the picture)
// riding on the paint front.
#include <GL/glew.h>

#include <vector>

#include "gfx/gfx.h"
#include "images/images.h"
#include "scene3d/objects.h"
#include "scene3d/scene3d.h"

namespace {

struct PaintexState : TypeState {
    std::unique_ptr<BillboardParticles> brush;
    ImageQuad quad;
    int picture = -1;
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // the picture, rows first to last, three bytes a pixel
};

}  // namespace

static void paintex_load() {
    const Section& s = *current_section;
    PaintexState* st = section_state_make<PaintexState>();
    if (s.string_count < 2) return;
    st->picture = tex_load(s.strings[0].c_str(), 1);
    if (st->picture < 0) return;
    tex_set_flags(st->picture, TEX_LINEAR);
    tex_keep_pixels(st->picture, true);
    tex_upload(st->picture, 1);
    const Texture* t = tex_get(st->picture);
    st->width = t->width;
    st->height = t->height;
    st->rgb = texture_rgb(*t);
    st->brush = billboard_particles_new(st->height, s.params[0]);
    const int brush = tex_load(s.strings[1].c_str(), 1);
    tex_set_flags(brush, TEX_LINEAR | TEX_MODULATE);
    st->brush->textures.push_back(brush);
    for (Particle& p : st->brush->particles) {
        p.alive = 1;
        p.texture = 0;
    }
    tex_upload(brush, 1);
}

static void paintex_init() {
    PaintexState* st = section_state<PaintexState>();
    if (!st || st->picture < 0) return;
    image_quad_init(st->quad, st->picture, st->width, st->height);
}

static void paintex_exec() {
    const Section& s = *current_section;
    PaintexState* st = section_state<PaintexState>();
    if (!st || st->picture < 0 || !st->brush) return;
    glDisable(GL_DEPTH_TEST);
    section_blend_begin(s, true, true);

    const float d = s.duration > 0 ? s.run_time / s.duration : 1.0f;
    const float left = -st->width / 2.0f, right = st->width / 2.0f;
    const float e = left + (right - left) * d;
    st->quad.vertices[1][0] = e;
    st->quad.vertices[2][0] = e;
    st->quad.tex_coords[1][0] = d;
    st->quad.tex_coords[2][0] = d;

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    image_spline_transform(s.run_time);
    image_quad_draw(st->quad);

    // At the very end d reaches 1: the last column is the one read.
    int column = static_cast<int>(d * st->width);
    if (column > st->width - 1) column = st->width - 1;
    if (column < 0) column = 0;
    const float h = static_cast<float>(st->height);
    for (int j = 0; j < st->brush->count(); ++j) {
        Particle& p = st->brush->particles[j];
        p.alive = 1;
        p.pos[0] = e;
        p.pos[1] = h - j - h / 2;
        p.pos[2] = 0;
        if (!st->rgb.empty()) {
            const uint8_t* px = &st->rgb[(static_cast<size_t>(j) * st->width + column) * 3];
            for (int k = 0; k < 3; ++k) p.colour[k] = px[k] * 0.003921569f;
        } else {
            for (int k = 0; k < 3; ++k) p.colour[k] = 1.0f;
        }
        p.colour[3] = 0.3f;
    }
    billboard_particles_draw(*st->brush);
    glPopMatrix();

    section_blend_end(s, true, true);
    glEnable(GL_DEPTH_TEST);
}

// paintex: one param (brush particle size), picture and brush strings, one
// placement spline.
SECTION_TYPE(31, paintex, LEAVES_COLOR | LEAVES_BLEND_FUNC,
             SECTION_HOOKS(nullptr, paintex_load, paintex_init, paintex_exec, nullptr),
             SECTION_SHAPE({needs(SHAPE_PARAMS, 1, "1 param needed"),
                            needs(SHAPE_STRINGS, 2, "2 strings needed"),
                            needs(SHAPE_SPLINES, 1, "1 spline needed")},
                           {string_names(REF_PICTURE, 0), string_names(REF_PICTURE, 1)}));
