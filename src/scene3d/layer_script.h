// Material layers and the layer-script parser. A layer script describes the
// passes an object section draws a scene in: one "{" line opens a layer, and
// keyword lines set its render mode, blend, alpha test, colour, texture, face
// culling and line width. Pure: the texture manager, the name tables and the
// messages are reached through the LayerScriptEnv the caller gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum RenderMode {
    RENDER_NONE = 0,  // nothing is drawn
    RENDER_VERTEXES = 1,
    RENDER_WIREFRAME = 2,
    RENDER_COLOR = 3,
    RENDER_FLAT = 4,
    RENDER_SHADED = 5,
    RENDER_NORMALS = 6,
    RENDER_TEXTURE = 7,
    RENDER_ENVIRONMENT = 8,
    RENDER_CELL = 9,
    RENDER_OUTLINE = 10,
    RENDER_BUMP = 11,
    RENDER_GLSL = 12,
};
constexpr int RENDER_MODE_COUNT = 13;
// Script name of a mode ("vertexes".."glsl"; "" for RENDER_NONE and unknown values).
const char* render_mode_name(int mode);
// Mode of a name, ignoring case; -1 when unknown.
int render_mode_find(const char* name);

// The GL values of the cull faces (GL_FRONT, GL_BACK).
constexpr int32_t LAYER_CULL_FRONT = 0x0404;
constexpr int32_t LAYER_CULL_BACK = 0x0405;

// One drawing pass. Layers form a singly linked list in file order.
struct MaterialLayer {
    MaterialLayer* next = nullptr;
    std::string node;                  // node name (parsed, not used for drawing)
    int mode = RENDER_NONE;            // RenderMode
    bool blend_enabled = false;
    int32_t blend_src = 0, blend_dst = 0;  // GL blend factors
    bool alpha_enabled = false;        // alpha test (parsed, not used for drawing)
    int32_t alpha_func = 0;            // GL comparison
    float alpha_ref = 0, alpha_ref2 = 0;
    float color[4] = {0, 0, 0, 0};     // r, g, b, a
    float line_width = 1.0f;           // pixels; also the point size
    int32_t cull_face = 0;             // LAYER_CULL_FRONT or LAYER_CULL_BACK
    bool cull_enabled = false;
    int texture = 0;                   // texture slot
};

// What the parser needs from the engine. Every callback must be set.
struct LayerScriptEnv {
    void* user = nullptr;
    // GL value of a blend factor / alpha function name (ignoring case), or -1.
    int32_t (*blend_factor)(void* user, const char* name) = nullptr;
    int32_t (*alpha_function)(void* user, const char* name) = nullptr;
    // Loads the picture of a "texture" line; the slot, or a negative value when
    // the texture manager refused it (it has said why).
    int (*texture)(void* user, const char* file) = nullptr;
    // One message about line `line` (counted from 1).
    void (*error)(void* user, const char* message, int line) = nullptr;
};

// Longest piece of a line the parser looks at; longer lines are cut into
// pieces of this many characters, each counted as a line.
constexpr int LAYER_LINE_MAX = 511;

// Parses a whole layer script. Returns the first layer (owned by the caller,
// release with layers_free), or null for a script without "{" lines. Every
// invalid line is reported through env.error and parsing goes on; a field
// whose value did not parse keeps its previous value.
MaterialLayer* layers_parse(const char* text, size_t length, const LayerScriptEnv& env);
// Releases a list returned by layers_parse (tests and tools; the engine keeps
// its layers for the whole run).
void layers_free(MaterialLayer* first);
// Number of layers in a list.
int layers_count(const MaterialLayer* first);
