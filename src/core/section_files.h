// What a section's strings name, as its type's shape says: picture, music,
// scene and shader files, layer scripts, formulas, buffers and plain text. The
// loaders of each type read them; this list lets tools check a production
// without loading anything. Pure.
#pragma once

#include <string>
#include <vector>

#include "core/section.h"

// Name of a kind for messages: "picture", "music", "scene", "layer script",
// "shader", "formula", "render-to-texture buffer", "text", "uniform",
// "section type".
const char* section_ref_kind_name(SectionRefKind kind);
// True for the kinds that are files the engine reads: picture, music, scene,
// layer script, shader.
bool section_ref_is_file(SectionRefKind kind);

// One thing a section names: a file path, a formula, a buffer or a text, and
// the string it starts at.
struct SectionRef {
    SectionRefKind kind;
    std::string text;
    int string_index;
};

// Everything the section names, from its type's shape and its strings (and,
// where the type chooses between a file and a render-to-texture buffer, its
// params), in the order of the shape. Strings the section lacks are skipped:
// counting them is the shape's load check. A wrapped type's strings (efxRepeat)
// are listed as that type's shape says, one level deep. Spline files are not
// included (they are the section's spline entries).
std::vector<SectionRef> section_refs(const Section& s);
