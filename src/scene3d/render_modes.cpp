// The twelve render modes: a scene drawn once per material layer. Faces are
// gathered into vertex arrays (polygons as triangle fans, with edge flags so
// the outline modes show only the polygons' own edges) and drawn with one call
// per run of faces that share their material or texture.
#include <GL/glew.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "gfx/gfx.h"
#include "scene3d/render_math.h"
#include "scene3d/scene3d.h"

unsigned normal_cube_map = 0;

namespace {

static_assert(LAYER_CULL_FRONT == GL_FRONT && LAYER_CULL_BACK == GL_BACK, "cull faces are GL values");

// A SceneDrawPath; until set, VANTOR_DRAW_IMMEDIATE=1 in the environment
// chooses immediate mode, anything else arrays.
int draw_path = -1;

enum Attributes : unsigned {
    ATTR_NORMAL = 1,  // vertex or face normal
    ATTR_UV = 2,      // texture coordinates, unit 0
    ATTR_LIGHT = 4,   // light vector as three-component coordinates, unit 1
    ATTR_EDGES = 8,   // edge flags (polygon outlines)
};

enum NormalSource { NORMAL_NONE, NORMAL_VERTEX, NORMAL_FACE };

// What a mode sends with each corner, and where it lies in a corner of the
// arrays: the position, then the normal, the texture coordinates and the light
// vector of the modes that send them, nothing else (the driver copies every
// byte of the arrays).
struct FaceFormat {
    NormalSource normals;
    unsigned attributes;

    int normal_at() const { return 3; }
    int uv_at() const { return attributes & ATTR_NORMAL ? 6 : 3; }
    int light_at() const { return uv_at() + (attributes & ATTR_UV ? 2 : 0); }
    int floats() const { return light_at() + (attributes & ATTR_LIGHT ? 3 : 0); }
};

// Faces waiting to be drawn; reused from frame to frame.
struct Batch {
    std::vector<float> corners;  // FaceFormat::floats() per corner
    std::vector<GLboolean> edges;
};
Batch batch;

void put_corner(float*& out, const SceneObject& object, const Face& face, int c, FaceFormat format) {
    const FaceCorner& corner = face.corners[c];
    const Vertex& v = object.vertices[corner.vertex];
    *out++ = v.pos[0];
    *out++ = v.pos[1];
    *out++ = v.pos[2];
    if (format.attributes & ATTR_NORMAL) {
        const float* n = format.normals == NORMAL_FACE ? face.normal : v.normal;
        *out++ = n[0];
        *out++ = n[1];
        *out++ = n[2];
    }
    if (format.attributes & ATTR_UV) {
        *out++ = corner.u;
        *out++ = corner.v;
    }
    if (format.attributes & ATTR_LIGHT) {
        *out++ = v.light[0];
        *out++ = v.light[1];
        *out++ = v.light[2];
    }
}

// The reference: the face as one polygon, each corner's values before its position.
void draw_polygon(const SceneObject& object, const Face& face, FaceFormat format) {
    glBegin(GL_POLYGON);
    if (format.normals == NORMAL_FACE) glNormal3fv(face.normal);
    for (int c = 0; c < face.corner_count; ++c) {
        const FaceCorner& corner = face.corners[c];
        const Vertex& v = object.vertices[corner.vertex];
        if (format.attributes & ATTR_UV) glMultiTexCoord2fARB(GL_TEXTURE0_ARB, corner.u, corner.v);
        if (format.attributes & ATTR_LIGHT) glMultiTexCoord3fvARB(GL_TEXTURE1_ARB, v.light);
        if (format.normals == NORMAL_VERTEX) glNormal3fv(v.normal);
        glVertex3fv(v.pos);
    }
    glEnd();
}

// A polygon as a fan of triangles around its first corner, each triangle's
// corners in the order GL's own polygon drawing uses (corners i, i + 1, then
// 0), which makes the rasterised values the same to the last bit. The edge
// flag of a corner marks the edge that starts at it: fan diagonals are not
// edges.
void add_face(const SceneObject& object, const Face& face, FaceFormat format) {
    if (draw_path == SCENE_DRAW_IMMEDIATE) {
        draw_polygon(object, face, format);
        return;
    }
    const int n = face.corner_count;
    if (n < 3) return;
    const size_t start = batch.corners.size();
    batch.corners.resize(start + static_cast<size_t>(3 * (n - 2) * format.floats()));
    float* out = batch.corners.data() + start;
    const bool edges = format.attributes & ATTR_EDGES;
    for (int i = 1; i + 1 < n; ++i) {
        put_corner(out, object, face, i, format);
        put_corner(out, object, face, i + 1, format);
        put_corner(out, object, face, 0, format);
        if (edges) {
            batch.edges.push_back(GL_TRUE);
            batch.edges.push_back(i + 1 == n - 1 ? GL_TRUE : GL_FALSE);
            batch.edges.push_back(i == 1 ? GL_TRUE : GL_FALSE);
        }
    }
}

// Draws and empties the batch.
void flush(FaceFormat format) {
    if (batch.corners.empty()) return;
    const unsigned attributes = format.attributes;
    const GLsizei stride = static_cast<GLsizei>(format.floats() * sizeof(float));
    const float* v = batch.corners.data();
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, stride, v);
    if (attributes & ATTR_NORMAL) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, stride, v + format.normal_at());
    }
    if (attributes & ATTR_EDGES) {
        glEnableClientState(GL_EDGE_FLAG_ARRAY);
        glEdgeFlagPointer(sizeof(GLboolean), batch.edges.data());
    }
    if (attributes & ATTR_LIGHT) {
        glClientActiveTextureARB(GL_TEXTURE1_ARB);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(3, GL_FLOAT, stride, v + format.light_at());
        glClientActiveTextureARB(GL_TEXTURE0_ARB);
    }
    if (attributes & ATTR_UV) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, stride, v + format.uv_at());
    }
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch.corners.size() / format.floats()));
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_EDGE_FLAG_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (attributes & ATTR_LIGHT) {
        glClientActiveTextureARB(GL_TEXTURE1_ARB);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glClientActiveTextureARB(GL_TEXTURE0_ARB);
    }
    batch.corners.clear();
    batch.edges.clear();
}

// ---------------------------------------------------------------------------
// Scenes kept in buffer objects
// ---------------------------------------------------------------------------
//
// A scene drawn again with the same vertices is drawn from buffer objects
// made once: the driver then reads the arrays in place instead of copying
// them at every draw. Where a corner's values are those of its vertex (the
// position, with the vertex normal or no normal) the vertices are stored once
// and the faces index them, so that the driver also transforms and lights each
// vertex once rather than once per corner. Every draw compares the scene's
// vertices (and face normals where they are sent) with those the buffers were
// made from and remakes the buffers when any moved.

// Faces between two material changes. `material` is the first face's
// material, null for the faces before the first face that has one.
struct Run {
    const Material* material;
    GLint first;  // corner or index number
    GLsizei count;
};

struct SceneBuffers {
    uint64_t scene = 0;
    NormalSource normals = NORMAL_NONE;
    unsigned attributes = 0;
    bool indexed = false;
    GLuint vertices = 0, indices = 0;
    std::vector<Run> runs[2];   // opaque faces, transparent faces
    std::vector<size_t> shape;  // per object: vertex, face and transparent face counts
    std::vector<float> drawn;   // the values the buffers were made from
    unsigned long long used = 0;
};

// A few scenes at a time; the least recently drawn goes first.
std::vector<SceneBuffers> scene_buffers;
constexpr size_t SCENE_BUFFERS_KEPT = 8;
unsigned long long scene_buffers_clock = 0;

bool has_vertex_normals(FaceFormat format) { return (format.attributes & ATTR_NORMAL) && format.normals == NORMAL_VERTEX; }
bool has_face_normals(FaceFormat format) { return (format.attributes & ATTR_NORMAL) && format.normals == NORMAL_FACE; }

// Everything the buffers depend on besides the faces' corners and materials,
// which do not change once a scene is prepared.
void scene_values(const Scene& scene, FaceFormat format, std::vector<size_t>& shape, std::vector<float>& values) {
    shape.clear();
    values.clear();
    for (const SceneObject& object : scene.objects) {
        shape.push_back(object.vertices.size());
        shape.push_back(object.faces.size());
        shape.push_back(object.transparent_faces.size());
        for (const Vertex& v : object.vertices) {
            values.insert(values.end(), v.pos, v.pos + 3);
            if (has_vertex_normals(format)) values.insert(values.end(), v.normal, v.normal + 3);
        }
        if (has_face_normals(format)) {
            for (const SceneArray<Face>* faces : {&object.faces, &object.transparent_faces}) {
                for (const Face& face : *faces) values.insert(values.end(), face.normal, face.normal + 3);
            }
        }
    }
}

// True when the scene still has the shape and values `b` was made from
// (compared bit for bit).
bool scene_unchanged(const Scene& scene, const SceneBuffers& b) {
    const FaceFormat format{b.normals, b.attributes};
    if (b.shape.size() != 3 * scene.objects.size()) return false;
    const float* at = b.drawn.data();
    const float* const end = at + b.drawn.size();
    const size_t per_vertex = has_vertex_normals(format) ? 6 : 3;
    size_t k = 0;
    for (const SceneObject& object : scene.objects) {
        if (b.shape[k] != object.vertices.size() || b.shape[k + 1] != object.faces.size() ||
            b.shape[k + 2] != object.transparent_faces.size()) {
            return false;
        }
        k += 3;
        if (static_cast<size_t>(end - at) < per_vertex * object.vertices.size()) return false;
        for (const Vertex& v : object.vertices) {
            if (std::memcmp(at, v.pos, 3 * sizeof(float)) != 0) return false;
            if (per_vertex == 6 && std::memcmp(at + 3, v.normal, 3 * sizeof(float)) != 0) return false;
            at += per_vertex;
        }
        if (has_face_normals(format)) {
            for (const SceneArray<Face>* faces : {&object.faces, &object.transparent_faces}) {
                if (static_cast<size_t>(end - at) < 3 * faces->size()) return false;
                for (const Face& face : *faces) {
                    if (std::memcmp(at, face.normal, 3 * sizeof(float)) != 0) return false;
                    at += 3;
                }
            }
        }
    }
    return at == end;
}

// Fills the buffer objects of `b` from the scene: the opaque faces, then the
// transparent ones, each pass cut into runs.
void scene_buffers_make(const Scene& scene, FaceFormat format, SceneBuffers& b) {
    b.indexed = format.normals != NORMAL_FACE;
    scene_values(scene, format, b.shape, b.drawn);
    std::vector<float>& corners = batch.corners;
    std::vector<uint32_t> indices;
    corners.clear();
    batch.edges.clear();
    if (b.indexed) {
        for (const SceneObject& object : scene.objects) {
            for (uint32_t i = 0; i < object.vertices.size(); ++i) {
                FaceCorner c{i, 0, 0};
                Face one;
                one.corners = &c;
                one.corner_count = 1;
                const size_t start = corners.size();
                corners.resize(start + static_cast<size_t>(format.floats()));
                float* out = corners.data() + start;
                put_corner(out, object, one, 0, format);
            }
        }
    }
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<Run>& runs = b.runs[pass];
        runs.clear();
        const Material* current = nullptr;
        uint32_t base = 0;
        for (const SceneObject& object : scene.objects) {
            for (const Face& face : pass == 0 ? object.faces : object.transparent_faces) {
                if (runs.empty() || (face.material && face.material != current)) {
                    if (face.material) current = face.material;
                    const size_t at = b.indexed ? indices.size() : corners.size() / format.floats();
                    runs.push_back({face.material, static_cast<GLint>(at), 0});
                }
                const int n = face.corner_count;
                if (n < 3) continue;
                if (b.indexed) {
                    for (int i = 1; i + 1 < n; ++i) {
                        indices.push_back(base + face.corners[i].vertex);
                        indices.push_back(base + face.corners[i + 1].vertex);
                        indices.push_back(base + face.corners[0].vertex);
                    }
                } else {
                    add_face(object, face, format);
                }
                runs.back().count += 3 * (n - 2);
            }
            base += static_cast<uint32_t>(object.vertices.size());
        }
    }
    if (!b.vertices) glGenBuffersARB(1, &b.vertices);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, b.vertices);
    glBufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(corners.size() * sizeof(float)), corners.data(),
                    GL_STATIC_DRAW_ARB);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    if (b.indexed) {
        if (!b.indices) glGenBuffersARB(1, &b.indices);
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, b.indices);
        glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(indices.size() * sizeof(uint32_t)),
                        indices.data(), GL_STATIC_DRAW_ARB);
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
    corners.clear();
}

// The buffers of `scene` in `format`, made or remade as needed; null where the
// batches are used instead: formats with texture coordinates, light vectors or
// edge flags, immediate mode, no buffer objects.
SceneBuffers* scene_buffers_for(const Scene& scene, FaceFormat format) {
    if (draw_path != SCENE_DRAW_ARRAYS || (format.attributes & ~ATTR_NORMAL) != 0 || !GLEW_ARB_vertex_buffer_object) {
        return nullptr;
    }
    auto found = std::find_if(scene_buffers.begin(), scene_buffers.end(), [&](const SceneBuffers& b) {
        return b.scene == scene.id && b.normals == format.normals && b.attributes == format.attributes;
    });
    if (found == scene_buffers.end()) {
        if (scene_buffers.size() >= SCENE_BUFFERS_KEPT) {
            auto oldest = std::min_element(scene_buffers.begin(), scene_buffers.end(),
                                           [](const SceneBuffers& a, const SceneBuffers& b) { return a.used < b.used; });
            if (oldest->vertices) glDeleteBuffersARB(1, &oldest->vertices);
            if (oldest->indices) glDeleteBuffersARB(1, &oldest->indices);
            scene_buffers.erase(oldest);
        }
        scene_buffers.emplace_back();
        found = scene_buffers.end() - 1;
        found->scene = scene.id;
        found->normals = format.normals;
        found->attributes = format.attributes;
        scene_buffers_make(scene, format, *found);
    } else if (!scene_unchanged(scene, *found)) {
        scene_buffers_make(scene, format, *found);
    }
    found->used = ++scene_buffers_clock;
    return &*found;
}

// Points the arrays into `b`'s buffers (until scene_buffers_unbind).
void scene_buffers_bind(const SceneBuffers& b, FaceFormat format) {
    const GLsizei stride = static_cast<GLsizei>(format.floats() * sizeof(float));
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, b.vertices);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, stride, nullptr);
    if (format.attributes & ATTR_NORMAL) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, stride, reinterpret_cast<const void*>(format.normal_at() * sizeof(float)));
    }
    if (b.indexed) glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, b.indices);
}

void scene_buffers_draw(const SceneBuffers& b, GLint first, GLsizei count) {
    if (count <= 0) return;
    if (b.indexed) {
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(static_cast<size_t>(first) * sizeof(uint32_t)));
    } else {
        glDrawArrays(GL_TRIANGLES, first, count);
    }
}

void scene_buffers_unbind() {
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}

// Every opaque face of every object (or of the textured objects only).
void draw_faces(const Scene& scene, FaceFormat format, bool textured_only) {
    if (!textured_only) {
        if (const SceneBuffers* b = scene_buffers_for(scene, format)) {
            if (!b->runs[0].empty()) {
                const Run& first = b->runs[0].front();
                const Run& last = b->runs[0].back();
                scene_buffers_bind(*b, format);
                scene_buffers_draw(*b, first.first, last.first + last.count - first.first);
                scene_buffers_unbind();
            }
            return;
        }
    }
    for (const SceneObject& object : scene.objects) {
        if (textured_only && object.texcoord_set_count() == 0) continue;
        for (const Face& face : object.faces) add_face(object, face, format);
    }
    flush(format);
}

// ---------------------------------------------------------------------------
// Lit modes
// ---------------------------------------------------------------------------

void apply_material(const Material& m) {
    // Alpha 1 - transparency, so that lit transparent faces blend.
    const float alpha = 1.0f - m.transparency;
    const float ambient[4] = {m.ambient[0], m.ambient[1], m.ambient[2], alpha};
    const float diffuse[4] = {m.diffuse[0], m.diffuse[1], m.diffuse[2], alpha};
    const float specular[4] = {m.specular[0], m.specular[1], m.specular[2], alpha};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    // GL takes 0..128 only; a file's value outside it would be refused.
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::min(std::max(m.shininess, 0.0f), 128.0f));
}

// The faces of the lit modes from arrays filled at every draw.
void draw_lit_batches(const Scene& scene, FaceFormat format) {
    const Material* last = nullptr;
    for (const SceneObject& object : scene.objects) {
        for (const Face& face : object.faces) {
            if (face.material && face.material != last) {
                flush(format);
                apply_material(*face.material);
                last = face.material;
            }
            add_face(object, face, format);
        }
    }
    flush(format);
    if (scene.transparent_object_count != 0) {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        for (const SceneObject& object : scene.objects) {
            for (const Face& face : object.transparent_faces) {
                if (face.material && face.material != last) {
                    flush(format);
                    glColor4f(0, 0, 0, face.material->transparency);
                    apply_material(*face.material);
                    last = face.material;
                }
                add_face(object, face, format);
            }
        }
        flush(format);
    }
}

// The same from the scene's buffers: a draw per run of faces that share their
// material, the material set where the batches above would set it.
void draw_lit_buffers(const Scene& scene, const SceneBuffers& b, FaceFormat format) {
    scene_buffers_bind(b, format);
    const Material* last = nullptr;
    for (const Run& run : b.runs[0]) {
        if (run.material && run.material != last) {
            apply_material(*run.material);
            last = run.material;
        }
        scene_buffers_draw(b, run.first, run.count);
    }
    if (scene.transparent_object_count != 0) {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        for (const Run& run : b.runs[1]) {
            if (run.material && run.material != last) {
                glColor4f(0, 0, 0, run.material->transparency);
                apply_material(*run.material);
                last = run.material;
            }
            scene_buffers_draw(b, run.first, run.count);
        }
    }
    scene_buffers_unbind();
}

void draw_lit(const Scene& scene, const MaterialLayer& layer, bool smooth) {
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const float black[4] = {0, 0, 0, 1};
    const float colour[4] = {layer.color[0], layer.color[1], layer.color[2], 1};
    glLightfv(GL_LIGHT0, GL_AMBIENT, black);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, colour);
    glLightfv(GL_LIGHT0, GL_SPECULAR, colour);
    glShadeModel(smooth ? GL_SMOOTH : GL_FLAT);
    const FaceFormat format{smooth ? NORMAL_VERTEX : NORMAL_FACE, ATTR_NORMAL};
    if (const SceneBuffers* b = scene_buffers_for(scene, format)) {
        draw_lit_buffers(scene, *b, format);
    } else {
        draw_lit_batches(scene, format);
    }
    if (smooth) glShadeModel(GL_FLAT);
    glDisable(GL_LIGHT0);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
}

// ---------------------------------------------------------------------------
// Other modes
// ---------------------------------------------------------------------------

void draw_vertexes(const Scene& scene, const MaterialLayer& layer) {
    glDisable(GL_TEXTURE_2D);
    glPointSize(layer.line_width);
    glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
    glEnableClientState(GL_VERTEX_ARRAY);
    for (const SceneObject& object : scene.objects) {
        if (object.vertices.empty()) continue;
        glVertexPointer(3, GL_FLOAT, sizeof(Vertex), object.vertices[0].pos);
        glDrawArrays(GL_POINTS, 0, object.vertex_count());
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glPointSize(1);
    glEnable(GL_TEXTURE_2D);
}

void draw_wireframe(const Scene& scene, const MaterialLayer& layer) {
    glDisable(GL_TEXTURE_2D);
    glLineWidth(layer.line_width);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    draw_faces(scene, {NORMAL_NONE, ATTR_EDGES}, false);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glLineWidth(1);
    glEnable(GL_TEXTURE_2D);
}

void draw_color(const Scene& scene) {
    glDisable(GL_TEXTURE_2D);
    draw_faces(scene, {NORMAL_NONE, 0}, false);
    glEnable(GL_TEXTURE_2D);
}

void draw_normals(const Scene& scene, const MaterialLayer& layer) {
    glDisable(GL_TEXTURE_2D);
    glLineWidth(layer.line_width);
    std::vector<float>& v = batch.corners;  // two points a line
    for (const SceneObject& object : scene.objects) {
        for (const Face& face : object.faces) {
            if (face.corner_count < 3) continue;
            float from[3] = {0, 0, 0};
            for (int c = 0; c < face.corner_count; ++c) {
                const Vertex& p = object.vertices[face.corners[c].vertex];
                for (int k = 0; k < 3; ++k) from[k] += p.pos[k];
            }
            for (int k = 0; k < 3; ++k) from[k] /= face.corner_count;
            v.insert(v.end(), from, from + 3);
            for (int k = 0; k < 3; ++k) v.push_back(from[k] + 10 * face.normal[k]);
        }
    }
    if (!v.empty()) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, v.data());
        glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(v.size() / 3));
        glDisableClientState(GL_VERTEX_ARRAY);
        v.clear();
    }
    glLineWidth(1);
    glEnable(GL_TEXTURE_2D);
}

void draw_texture(const Scene& scene) {
    const FaceFormat format{NORMAL_NONE, ATTR_UV};
    int last = INT_MIN;  // no slot has it: the first texture met is bound
    for (const SceneObject& object : scene.objects) {
        if (object.texcoord_set_count() == 0) continue;
        for (const Face& face : object.faces) {
            if (const Material* m = face.material) {
                if (m->texture != 0 && m->texture != last) {
                    flush(format);
                    tex_bind(m->texture);
                    last = m->texture;
                }
                if (m->texture == 0 && !m->map_file) continue;
            }
            add_face(object, face, format);
        }
    }
    flush(format);
}

void draw_environment(const Scene& scene, const MaterialLayer& layer) {
    if (layer.texture <= 0) return;
    tex_bind(layer.texture);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    draw_faces(scene, {NORMAL_VERTEX, ATTR_NORMAL}, false);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
}

// Cell shading ramps: the middle row of a layer picture as a 1D texture, made
// once per slot from the uploaded 2D texture.
std::map<int, GLuint> cell_ramps;

GLuint cell_ramp(int slot) {
    auto found = cell_ramps.find(slot);
    if (found != cell_ramps.end()) return found->second;
    GLuint ramp = 0;
    const Texture* t = tex_get(slot);
    if (t && t->gl_name != 0xFFFFFFFFu && t->width > 0 && t->height > 0) {
        std::vector<uint8_t> pixels(static_cast<size_t>(t->width) * t->height * 4);
        glBindTexture(GL_TEXTURE_2D, t->gl_name);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenTextures(1, &ramp);
        glBindTexture(GL_TEXTURE_1D, ramp);
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, t->width, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels.data() + static_cast<size_t>(t->height / 2) * t->width * 4);
        glBindTexture(GL_TEXTURE_1D, 0);
    }
    cell_ramps[slot] = ramp;
    return ramp;
}

void draw_cell(const Scene& scene, const MaterialLayer& layer) {
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_TEXTURE_1D);
    tex_reset_binding();
    glBindTexture(GL_TEXTURE_1D, cell_ramp(layer.texture));
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    draw_faces(scene, {NORMAL_VERTEX, ATTR_NORMAL}, false);
    glDisable(GL_TEXTURE_GEN_S);
    glBindTexture(GL_TEXTURE_1D, 0);
    tex_reset_binding();
    glDisable(GL_TEXTURE_1D);
    glEnable(GL_TEXTURE_2D);
}

void draw_outline(const Scene& scene, const MaterialLayer& layer) {
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glLineWidth(layer.line_width);
    draw_faces(scene, {NORMAL_NONE, ATTR_EDGES}, false);
    glLineWidth(1);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
}

void draw_bump(Scene& scene, const MaterialLayer& layer) {
    if (!normal_cube_map && !normal_cube_map_create()) {
        log_error("Unable to create cube map");
        return;
    }
    // The light sits at the camera; without a camera this frame there is none.
    if (!current_camera) return;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    bump_light_vectors(scene, m, current_camera->position);

    glActiveTextureARB(GL_TEXTURE0_ARB);
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
    glEnable(GL_TEXTURE_2D);
    const Texture* t = tex_get(layer.texture);
    glBindTexture(GL_TEXTURE_2D, t && t->gl_name != 0xFFFFFFFFu ? t->gl_name : 0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_CUBE_MAP_ARB);
    glBindTexture(GL_TEXTURE_CUBE_MAP_ARB, normal_cube_map);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_DOT3_RGB_ARB);

    draw_faces(scene, {NORMAL_NONE, ATTR_UV | ATTR_LIGHT}, true);

    glActiveTextureARB(GL_TEXTURE1_ARB);
    glDisable(GL_TEXTURE_CUBE_MAP_ARB);
    glBindTexture(GL_TEXTURE_CUBE_MAP_ARB, 0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glActiveTextureARB(GL_TEXTURE0_ARB);
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
    glDisable(GL_TEXTURE_2D);
    tex_reset_binding();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

}  // namespace

bool normal_cube_map_create() {
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    if (name == 0) return false;
    glBindTexture(GL_TEXTURE_CUBE_MAP_ARB, name);
    std::vector<uint8_t> texels(NORMAL_CUBE_SIZE * NORMAL_CUBE_SIZE * 3);
    for (int face = 0; face < NORMAL_CUBE_FACES; ++face) {
        normal_cube_face_texels(face, texels.data());
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB + face, 0, GL_RGBA8, NORMAL_CUBE_SIZE, NORMAL_CUBE_SIZE, 0,
                     GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    }
    glTexParameteri(GL_TEXTURE_CUBE_MAP_ARB, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP_ARB, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_CUBE_MAP_ARB, 0);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &name);
        return false;
    }
    normal_cube_map = name;
    return true;
}

void scene_draw_path_set(SceneDrawPath path) { draw_path = path; }

void scene_draw_layer(Scene* scene, const MaterialLayer& layer) {
    if (draw_path < 0) {
        const char* immediate = std::getenv("VANTOR_DRAW_IMMEDIATE");
        draw_path = immediate && std::strcmp(immediate, "1") == 0 ? SCENE_DRAW_IMMEDIATE : SCENE_DRAW_ARRAYS;
    }
    if (layer.cull_enabled) {
        glEnable(GL_CULL_FACE);
        glCullFace(layer.cull_face);
    }
    if (scene) {
        switch (layer.mode) {
            case RENDER_VERTEXES: draw_vertexes(*scene, layer); break;
            case RENDER_WIREFRAME: draw_wireframe(*scene, layer); break;
            case RENDER_COLOR: draw_color(*scene); break;
            case RENDER_FLAT: draw_lit(*scene, layer, false); break;
            case RENDER_SHADED: draw_lit(*scene, layer, true); break;
            case RENDER_NORMALS: draw_normals(*scene, layer); break;
            case RENDER_TEXTURE: draw_texture(*scene); break;
            case RENDER_ENVIRONMENT: draw_environment(*scene, layer); break;
            case RENDER_CELL: draw_cell(*scene, layer); break;
            case RENDER_OUTLINE: draw_outline(*scene, layer); break;
            case RENDER_BUMP: draw_bump(*scene, layer); break;
            case RENDER_GLSL: draw_faces(*scene, {NORMAL_VERTEX, ATTR_UV | ATTR_NORMAL}, true); break;
            default: break;
        }
    }
    if (layer.cull_enabled) glDisable(GL_CULL_FACE);
}

void scene_draw_layers(Scene* scene, const MaterialLayer* first, int clear_depth) {
    // The modes switch texturing on and off per unit; whatever they leave, the
    // sections after this one find the units as they were.
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDepthFunc(GL_LEQUAL);
    for (const MaterialLayer* layer = first; layer; layer = layer->next) {
        if (clear_depth == 1) glClear(GL_DEPTH_BUFFER_BIT);
        if (layer->blend_enabled) {
            glBlendFunc(layer->blend_src, layer->blend_dst);
        } else {
            glBlendFunc(GL_ONE, GL_ZERO);
        }
        glColor4f(layer->color[0], layer->color[1], layer->color[2], layer->color[3]);
        scene_draw_layer(scene, *layer);
    }
    glPopAttrib();
    glActiveTextureARB(GL_TEXTURE0_ARB);
    glDisable(GL_BLEND);
}

void model_upload_tex(Scene* scene, const char* directory) {
    if (!scene) return;
    for (const std::unique_ptr<Material>& m : scene->materials) {
        if (m->texture == 0) continue;
        // A picture the scene file holds itself is decoded from its bytes.
        const std::string path =
            m->map_bytes ? *m->map_file : std::string(directory ? directory : "") + (m->map_file ? *m->map_file : "");
        log_trace("model_upload_tex: Uploading texture: %s\n", path.c_str());
        const int slot = m->map_bytes ? tex_load_bytes(path.c_str(), *m->map_bytes, 1) : tex_load(path.c_str(), 1);
        m->texture = slot;
        tex_set_flags(slot, 0);
        tex_upload(slot, 1);
    }
}
