// The table of every section type the scripts can name. The names and their
// order are fixed (scripts and the remote protocol rely on the indices); the
// hooks come from the subsystems' own lists.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/section.h"

const char* const SECTION_TYPE_NAMES[SECTION_TYPE_COUNT] = {
    "loading",        "efxRepeat",      "efxAccum",        "efxBlackWhite",     "efxBoxBlur",
    "efxColor",       "efxDeform",      "efxFader",        "efxFog",            "efxGlow",
    "efxHighPassFilter", "efxInverse",  "efxMotionBlur",   "efxMotionBlurAccum", "efxRadialBlur",
    "efxRadialGlow",  "efxRenderMesh",  "efxRenderMesh2",  "efxSwirl",          "efxViewport",
    "background",     "camera",         "image",           "image2D",           "imageMatrix",
    "imagePart",      "light",          "macroBox",        "objectMorph",       "objectShader",
    "objectShader2",  "paintex",        "particleMatrix2", "particleTex",       "pathway",
    "ray",            "sound",          "saveBuffer",      "renderBuffer",      "glslshaderbind",
    "glslshaderunbind",
};

namespace {
struct TableInit {
    TableInit() {
        for (int i = 0; i < SECTION_TYPE_COUNT; i++) SectionTypeTable[i] = SectionType{SECTION_TYPE_NAMES[i]};
    }
};
}  // namespace

SectionType SectionTypeTable[SECTION_TYPE_COUNT];
static TableInit table_init;

void section_types_assemble(const SectionTypeList* lists, int list_count) {
    for (int i = 0; i < SECTION_TYPE_COUNT; i++) SectionTypeTable[i] = SectionType{SECTION_TYPE_NAMES[i]};
    for (int l = 0; l < list_count; l++) {
        for (int k = 0; k < lists[l].count; k++) {
            const SectionType& t = lists[l].types[k];
            int index = -1;
            for (int i = 0; i < SECTION_TYPE_COUNT; i++)
                if (strcmp(SECTION_TYPE_NAMES[i], t.name) == 0) index = i;
            if (index < 0) {
                fprintf(stderr, "section type '%s' is not in the type table\n", t.name);
                abort();
            }
            SectionTypeTable[index] = t;
            SectionTypeTable[index].name = SECTION_TYPE_NAMES[index];
        }
    }
}

bool section_type_is_placeholder(int index) {
    if (index < 0 || index >= SECTION_TYPE_COUNT) return false;
    const SectionType& t = SectionTypeTable[index];
    return !t.preload && !t.load && !t.init && !t.exec && !t.end;
}
