// LWO2 reader on byte fixtures built here.
#include <gtest/gtest.h>

#include "scene_bytes.h"

namespace {

// A layer with a unit square as two triangles plus a quad over the same points.
Bytes square_layer() {
    return lwo_chunk("LAYR", be16(0) + be16(0) + bef(0) + bef(0) + bef(0) + s0("L")) +
           pnts({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}) + pols({{0, 1, 2}, {0, 2, 3}, {0, 1, 2, 3}});
}

Bytes vmap(const char* kind, const char* type, uint16_t dim, const Bytes& entries) {
    return lwo_chunk(kind, Bytes(type, 4) + be16(dim) + s0("uv") + entries);
}

Bytes ptag(std::initializer_list<std::pair<uint32_t, uint32_t>> pairs, const char* type = "SURF") {
    Bytes p(type, 4);
    for (auto& pr : pairs) p += vx(pr.first) + vx(pr.second);
    return lwo_chunk("PTAG", p);
}

TEST(SceneLwo, RefusesOtherForms) {
    EXPECT_EQ(readlwo(""), nullptr);
    EXPECT_EQ(readlwo(lwo_form(square_layer(), "LWOB")), nullptr);
    EXPECT_EQ(readlwo(lwo_form(square_layer(), "ILBM")), nullptr);
    auto s = readlwo(lwo_form(square_layer()));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, SCENE_LWO2);
    // The combined entry point falls back to LWO2 when the data is not 3DS.
    auto t = scene_read(reinterpret_cast<const uint8_t*>(lwo_form(square_layer()).data()),
                        lwo_form(square_layer()).size());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, SCENE_LWO2);
}

TEST(SceneLwo, LayersPointsAndPolygons) {
    auto s = readlwo(lwo_form(square_layer() + lwo_chunk("LAYR", be16(1)) + pnts({5, 6, 7})));
    ASSERT_EQ(s->object_count(), 2);
    const SceneObject& o = s->objects[0];
    ASSERT_EQ(o.vertex_count(), 4);
    EXPECT_EQ(o.vertices[2].pos[0], 1);
    EXPECT_EQ(o.vertices[2].pos[1], 1);  // no change of axes
    ASSERT_EQ(o.face_count(), 3);
    EXPECT_EQ(o.faces[2].corner_count, 4);
    EXPECT_EQ(o.faces[2].corners[3].vertex, 3u);
    EXPECT_EQ(o.faces[0].surface_tag, -1);
    EXPECT_EQ(o.faces[0].material, nullptr);
    EXPECT_EQ(s->objects[1].vertices[0].pos[2], 7);
}

TEST(SceneLwo, VariableLengthIndices) {
    // Corner index 0x0005, and a PTAG tag index in the four-byte form.
    Bytes pts = pnts({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2});
    Bytes poly = lwo_chunk("POLS", Bytes("FACE", 4) + be16(3) + Bytes("\x00\x05", 2) + vx(0) + vx(1));
    Bytes tag = lwo_chunk("PTAG", Bytes("SURF", 4) + vx(0) + Bytes("\xFF\x01\x00\x02", 4));
    auto s = readlwo(lwo_form(lwo_chunk("LAYR", "") + pts + poly + tag));
    const SceneObject& o = s->objects[0];
    ASSERT_EQ(o.face_count(), 1);
    EXPECT_EQ(o.faces[0].corners[0].vertex, 5u);
    EXPECT_EQ(o.faces[0].surface_tag, 65538);
    EXPECT_EQ(o.faces[0].material, nullptr);  // no such tag
}

// Indices in either form, however many bytes follow them in the chunk: the
// four-byte form may also hold a small index. The last polygon and tag pair
// end the chunk, so they are read with only their own bytes left.
TEST(SceneLwo, IndexFormsAnywhereInTheList) {
    auto vx4 = [](uint32_t v) { return Bytes("\xFF", 1) + Bytes{char(v >> 16 & 0xFF)} + be16(v & 0xFFFF); };
    const uint32_t corners[4][3] = {{0, 1, 2}, {0, 2, 3}, {1, 2, 3}, {3, 1, 0}};
    const uint32_t tags[4][2] = {{0, 7}, {1, 65538}, {2, 3}, {3, 4}};
    for (int form = 0; form < 3; form++) {
        // 0: every index long; 1: alternating, long first; 2: alternating, short first.
        auto index = [&](uint32_t v, int k) { return form == 0 || (k + form) % 2 == 1 ? vx4(v) : vx(v); };
        Bytes polys("FACE", 4), pairs("SURF", 4);
        int k = 0;
        for (const auto& p : corners) {
            polys += be16(3);
            for (uint32_t v : p) polys += index(v, k++);
        }
        for (const auto& t : tags) {
            pairs += index(t[0], k++);
            pairs += index(t[1], k++);
        }
        auto s = readlwo(lwo_form(lwo_chunk("LAYR", "") + pnts({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}) +
                                  lwo_chunk("POLS", polys) + lwo_chunk("PTAG", pairs)));
        ASSERT_NE(s, nullptr);
        const SceneObject& o = s->objects[0];
        ASSERT_EQ(o.face_count(), 4) << "form " << form;
        for (int f = 0; f < 4; f++) {
            ASSERT_EQ(o.faces[f].corner_count, 3);
            for (int c = 0; c < 3; c++) EXPECT_EQ(o.faces[f].corners[c].vertex, corners[f][c]) << "form " << form;
            EXPECT_EQ(o.faces[f].surface_tag, static_cast<int>(tags[f][1])) << "form " << form;
        }
    }
}

TEST(SceneLwo, SurfacesTagsAndNamePadding) {
    // "Ab" + terminator is 3 bytes: one pad byte follows; "Abc" needs none.
    Bytes colr = lwo_sub("COLR", bef(1) + bef(0.5f) + bef(0) + vx(0));
    Bytes surf_ab = lwo_chunk("SURF", s0("Ab") + s0("") + colr + lwo_sub("DIFF", bef(0.8f) + vx(0)) +
                                          lwo_sub("GLOS", bef(0.5f) + vx(0)));
    Bytes surf_abc = lwo_chunk("SURF", s0("Abc") + s0("") + colr);
    Bytes surf_src = lwo_chunk("SURF", s0("Src") + s0("Base") + colr);
    Bytes tags = lwo_chunk("TAGS", s0("abc") + s0("AB") + s0("none") + s0("src"));
    Bytes geo = square_layer() + ptag({{0, 1}, {1, 0}, {2, 2}, {77, 0}});
    auto s = readlwo(lwo_form(tags + geo + surf_ab + surf_abc + surf_src));
    ASSERT_EQ(s->material_count(), 3);
    const Material& ab = *s->materials[2];
    const Material& abc = *s->materials[1];
    EXPECT_EQ(s->materials[0]->name, "Src");
    EXPECT_EQ(s->materials[0]->ambient[1], 0.5f);
    EXPECT_EQ(ab.name, "Ab");
    EXPECT_EQ(abc.name, "Abc");
    for (const Material* m : {&ab, &abc}) {
        EXPECT_EQ(m->ambient[0], 1);
        EXPECT_EQ(m->ambient[1], 0.5f);
        EXPECT_EQ(m->ambient[2], 0);
    }
    EXPECT_FLOAT_EQ(ab.diffuse[0], 0.8f);
    EXPECT_FLOAT_EQ(ab.diffuse[1], 0.4f);
    EXPECT_FLOAT_EQ(ab.diffuse[2], 0);
    EXPECT_FLOAT_EQ(ab.specular[0], 0.5f);
    EXPECT_FLOAT_EQ(ab.specular[1], 0.25f);
    EXPECT_FLOAT_EQ(abc.diffuse[0], 0.7f);  // no DIFF: the default grey
    EXPECT_FLOAT_EQ(abc.diffuse[2], 0.7f);

    ASSERT_EQ(s->tags.size(), 4u);
    EXPECT_EQ(s->tags[0].material, &abc);  // names match ignoring case
    EXPECT_EQ(s->tags[1].material, &ab);
    EXPECT_EQ(s->tags[2].material, nullptr);
    const SceneObject& o = s->objects[0];
    EXPECT_EQ(o.faces[0].material, &ab);
    EXPECT_EQ(o.faces[1].material, &abc);
    EXPECT_EQ(o.faces[2].surface_tag, 2);
    EXPECT_EQ(o.faces[2].material, nullptr);  // a tag without a surface
}

TEST(SceneLwo, PolygonTagsNeedFacesAndTheSurfType) {
    Bytes tags = lwo_chunk("TAGS", s0("a"));
    Bytes surf = lwo_chunk("SURF", s0("a") + s0(""));
    Bytes before = lwo_chunk("LAYR", "") + pnts({0, 0, 0, 1, 0, 0, 0, 1, 0}) + ptag({{0, 0}}) + pols({{0, 1, 2}});
    Bytes part = ptag({{0, 0}}, "PART");
    auto s = readlwo(lwo_form(tags + before + part + surf));
    EXPECT_EQ(s->objects[0].faces[0].surface_tag, -1);
    EXPECT_EQ(s->objects[0].faces[0].material, nullptr);
}

TEST(SceneLwo, TextureCoordinatesFlippedPolygonMapsFirst) {
    // VMAP: vertex 0 at (0.25, 0.75); VMAD for face 1 / vertex 0 at (0.5, 0.5).
    Bytes map = vmap("VMAP", "TXUV", 2, vx(0) + bef(0.25f) + bef(0.75f) + vx(2) + bef(1) + bef(0));
    Bytes mad = vmap("VMAD", "TXUV", 2, vx(0) + vx(1) + bef(0.5f) + bef(0.5f) + vx(0) + vx(99) + bef(0) + bef(0));
    auto s = readlwo(lwo_form(square_layer() + map + mad));
    const SceneObject& o = s->objects[0];
    ASSERT_EQ(o.texcoord_set_count(), 2);
    EXPECT_EQ(o.texcoord_sets[0].kind, TEXCOORD_PER_POLYGON);
    EXPECT_EQ(o.texcoord_sets[1].kind, TEXCOORD_PER_VERTEX);
    EXPECT_EQ(o.faces[0].corners[0].u, 0.75f);
    EXPECT_EQ(o.faces[0].corners[0].v, 0.25f);
    EXPECT_EQ(o.faces[0].corners[2].u, 0);
    EXPECT_EQ(o.faces[0].corners[2].v, 1);
    EXPECT_EQ(o.faces[0].corners[1].u, 0);  // vertex 1 is in no map
    EXPECT_EQ(o.faces[0].corners[1].v, 0);
    EXPECT_EQ(o.faces[1].corners[0].u, 0.5f);
    EXPECT_EQ(o.faces[1].corners[0].v, 0.5f);
    EXPECT_EQ(o.faces[2].corners[0].u, 0.75f);
    EXPECT_FALSE(o.unsupported_map);
}

TEST(SceneLwo, UnsupportedPolygonsAndMapsAreFlagged) {
    Bytes geo = lwo_chunk("LAYR", "") + pnts({0, 0, 0, 1, 0, 0, 0, 1, 0}) + pols({{0, 1, 2}}, "PTCH");
    Bytes rgb = vmap("VMAP", "RGB ", 3, vx(0) + bef(1) + bef(1) + bef(1));
    Bytes uv3 = vmap("VMAD", "TXUV", 3, vx(0) + vx(0) + bef(1) + bef(1) + bef(1));
    auto s = readlwo(lwo_form(geo + rgb + uv3));
    const SceneObject& o = s->objects[0];
    EXPECT_TRUE(o.unsupported_polygons);
    EXPECT_TRUE(o.unsupported_map);
    EXPECT_EQ(o.face_count(), 0);
    EXPECT_EQ(o.texcoord_set_count(), 0);
}

TEST(SceneLwo, ClipsGiveMapFileNames) {
    Bytes imag0 = lwo_sub("BLOK", lwo_sub("IMAP", s0("\x80") + lwo_sub("CHAN", "COLR")) + lwo_sub("IMAG", vx(0)));
    Bytes imag7 = lwo_sub("BLOK", lwo_sub("IMAG", vx(7)));
    Bytes imag9 = lwo_sub("BLOK", lwo_sub("IMAG", vx(9)));
    Bytes clips = lwo_chunk("CLIP", be32(7) + lwo_sub("STIL", s0("old.tga"))) +
                  lwo_chunk("CLIP", be32(0) + lwo_sub("STIL", s0("../3DS/m_rifl.bmp"))) +
                  lwo_chunk("CLIP", be32(7) + lwo_sub("STIL", s0("new.tga"))) +
                  lwo_chunk("CLIP", be32(9) + lwo_sub("ANIM", s0("anim")));
    Bytes surfs = lwo_chunk("SURF", s0("zero") + s0("") + imag0) + lwo_chunk("SURF", s0("seven") + s0("") + imag7) +
                  lwo_chunk("SURF", s0("nine") + s0("") + imag9) + lwo_chunk("SURF", s0("plain") + s0(""));
    auto s = readlwo(lwo_form(square_layer() + clips + surfs));
    ASSERT_EQ(s->material_count(), 4);
    EXPECT_EQ(s->clips.size(), 3u);
    const Material& plain = *s->materials[0];
    const Material& nine = *s->materials[1];
    const Material& seven = *s->materials[2];
    const Material& zero = *s->materials[3];
    EXPECT_FALSE(plain.map_file.has_value());
    EXPECT_EQ(plain.texture, 0);
    EXPECT_FALSE(nine.map_file.has_value());  // its clip is no still image
    EXPECT_EQ(nine.texture, 0);
    ASSERT_TRUE(seven.map_file.has_value());
    EXPECT_EQ(*seven.map_file, "new.tga");
    EXPECT_EQ(seven.texture, 1);
    ASSERT_TRUE(zero.map_file.has_value());  // clip index 0 is a clip like any other
    EXPECT_EQ(*zero.map_file, "../3DS/m_rifl.bmp");
}

TEST(SceneLwo, ImplicitLayerOddChunksAndShortForms) {
    // No LAYR, an odd-sized unknown chunk with its pad byte, then the geometry.
    Bytes odd = lwo_chunk("ZZZZ", "abc") + Bytes(1, '\0');
    Bytes body = odd + pnts({0, 0, 0, 1, 0, 0, 0, 1, 0}) + pols({{0, 1, 2}, {0, 1, 5}});
    auto s = readlwo(lwo_form(body));
    ASSERT_EQ(s->object_count(), 1);
    EXPECT_EQ(s->objects[0].vertex_count(), 3);
    EXPECT_EQ(s->objects[0].face_count(), 1);  // the face using vertex 5 is dropped

    // Form size beyond the data: everything there is read.
    Bytes big = lwo_form(square_layer());
    big.replace(4, 4, be32(0x7FFFFFF0));
    EXPECT_EQ(readlwo(big)->objects[0].face_count(), 3);
    // A chunk size beyond the data: what the data holds.
    Bytes cut = lwo_form(square_layer());
    cut.resize(cut.size() - 6);
    auto t = readlwo(cut);
    ASSERT_EQ(t->object_count(), 1);
    EXPECT_EQ(t->objects[0].face_count(), 2);
}

}  // namespace
