// What a section's strings name, by type: picture, music, scene and shader
// files, layer scripts and formulas. The loaders of each type read them; this
// table lets tools check a production without loading anything. Pure.
#pragma once

#include <string>
#include <vector>

#include "core/section.h"

enum SectionRefKind {
    REF_PICTURE,  // an image file (tex_load)
    REF_MUSIC,    // the music file
    REF_SCENE,    // a 3DS or LWO scene
    REF_LAYERS,   // a layer script
    REF_SHADER,   // a GLSL source
    REF_FORMULA,  // a formula, one or more strings joined without separator
};

// Name of a kind for messages: "picture", "music", "scene", "layer script",
// "shader", "formula".
const char* section_ref_kind_name(SectionRefKind kind);

// One thing a section names: a file path or a formula text, and the string it
// starts at.
struct SectionRef {
    SectionRefKind kind;
    std::string text;
    int string_index;
};

// Everything the section names, from its type and strings (and, where the
// type chooses between a file and a render-to-texture buffer, its params).
// Strings the section lacks are skipped: counting them is the type's load
// check. efxRepeat's wrapped strings are listed as the wrapped type's. Spline
// files are not included (they are the section's spline entries).
std::vector<SectionRef> section_refs(const Section& s);
