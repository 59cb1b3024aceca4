// The one table of every section type the scripts can name, with its hooks.
// Index 0 must stay `loading`: the loader finds the loading section by it.
#include "core/core.h"
#include "core/types.h"
#include "gfx/gfx.h"
#include "images/images.h"
#include "sound/sound.h"

namespace {
void none() {}
}  // namespace

// Types whose subsystem has not landed yet have no work in any hook.
#define TYPE_PENDING(name) {name, none, none, none, none, none}

const SectionType SectionTypeTable[SECTION_TYPE_COUNT] = {
    {"loading", none, loading_load, none, loading_exec, none},
    {"efxRepeat", none, efxrepeat_load, efxrepeat_init, efxrepeat_exec, efxrepeat_end},
    TYPE_PENDING("efxAccum"),
    TYPE_PENDING("efxBlackWhite"),
    TYPE_PENDING("efxBoxBlur"),
    TYPE_PENDING("efxColor"),
    TYPE_PENDING("efxDeform"),
    TYPE_PENDING("efxFader"),
    TYPE_PENDING("efxFog"),
    TYPE_PENDING("efxGlow"),
    TYPE_PENDING("efxHighPassFilter"),
    TYPE_PENDING("efxInverse"),
    TYPE_PENDING("efxMotionBlur"),
    TYPE_PENDING("efxMotionBlurAccum"),
    TYPE_PENDING("efxRadialBlur"),
    TYPE_PENDING("efxRadialGlow"),
    TYPE_PENDING("efxRenderMesh"),
    TYPE_PENDING("efxRenderMesh2"),
    TYPE_PENDING("efxSwirl"),
    TYPE_PENDING("efxViewport"),
    {"background", none, background_load, none, background_exec, none},
    TYPE_PENDING("camera"),
    {"image", none, image_load, none, image_exec, none},
    {"image2D", none, image2d_load, none, image2d_exec, none},
    {"imageMatrix", none, imagematrix_load, none, imagematrix_exec, none},
    {"imagePart", none, imagepart_load, none, imagepart_exec, none},
    TYPE_PENDING("light"),
    TYPE_PENDING("macroBox"),
    TYPE_PENDING("objectMorph"),
    TYPE_PENDING("objectShader"),
    TYPE_PENDING("objectShader2"),
    TYPE_PENDING("paintex"),
    TYPE_PENDING("particleMatrix2"),
    TYPE_PENDING("particleTex"),
    TYPE_PENDING("pathway"),
    TYPE_PENDING("ray"),
    {"sound", none, sound_load, sound_init, sound_exec, sound_end},
    {"saveBuffer", none, savebuffer_load, none, savebuffer_exec, none},
    {"renderBuffer", none, renderbuffer_load, none, renderbuffer_exec, none},
    TYPE_PENDING("glslshaderbind"),
    TYPE_PENDING("glslshaderunbind"),
};
