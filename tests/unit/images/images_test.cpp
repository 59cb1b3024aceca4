// Image layers without a window: the quad, buffer numbers, the live placement
// and edit keys with their dumps, the copy count and the imagePart geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>

#include "gfx/gfx.h"
#include "images/images_internal.h"

namespace {

// keys_down is a global key-state array; clearing it before and after each test keeps held keys
// from leaking between tests.
class KeysTest : public ::testing::Test {
protected:
    void SetUp() override { std::memset(keys_down, 0, sizeof keys_down); }
    void TearDown() override { std::memset(keys_down, 0, sizeof keys_down); }
    // Replaces the whole key state with only the listed codes held.
    static void hold(std::initializer_list<int> codes) {
        std::memset(keys_down, 0, sizeof keys_down);
        for (int c : codes) keys_down[c] = true;
    }
};

}  // namespace

TEST(ImageQuad, OneUnitPerTexelWithInsetCoordinates) {
    ImageQuad q;
    // A 256 x 128 picture gives a quad centred on the origin with corners at x = ±128 and y = ±64,
    // top-left first and clockwise; texture coordinates sit 0.01 inside each edge.
    image_quad_init(q, 7, 256, 128);
    EXPECT_EQ(q.texture, 7);
    const double v[4][3] = {{-128, 64, 0}, {128, 64, 0}, {128, -64, 0}, {-128, -64, 0}};
    const double tc[4][2] = {{0.01, 0.01}, {0.99, 0.01}, {0.99, 0.99}, {0.01, 0.99}};
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 3; j++) EXPECT_EQ(q.vertices[i][j], v[i][j]) << i << "," << j;
        for (int j = 0; j < 2; j++) EXPECT_EQ(q.tex_coords[i][j], tc[i][j]) << i << "," << j;
    }
}

TEST(ImageQuad, BufferNumbersOutsideTheTenBuffersAreInvalid) {
    struct Case {
        float value;
        int number;
        bool valid;
    };
    // The value is truncated toward zero, so 3.9 gives 3 and -0.5 gives 0, both valid; anything
    // outside 0..9, NaN or infinity gives -1 and invalid.
    const Case cases[] = {{0, 0, true},     {3, 3, true},     {3.9f, 3, true},   {9, 9, true},
                          {10, -1, false},  {-1, -1, false},  {-0.5f, 0, true},  {1e9f, -1, false},
                          {NAN, -1, false}, {INFINITY, -1, false}};
    for (const Case& c : cases) {
        // Starting the flag at the opposite of the expected answer proves the function writes it
        // in every case.
        bool valid = !c.valid;
        EXPECT_EQ(image_buffer_number(c.value, &valid), c.number) << c.value;
        EXPECT_EQ(valid, c.valid) << c.value;
    }
}

TEST(ImageQuad, MissingChannelsGiveTheIdentityTransform) {
    float c[SPLINE_MAX_CHANNELS];
    // NaN in every slot makes sure each channel is written: the first three become 1 and the rest
    // 0.
    for (float& v : c) v = NAN;
    image_channels_identity(c);
    for (int i = 0; i < SPLINE_MAX_CHANNELS; i++) EXPECT_EQ(c[i], i < 3 ? 1.0f : 0.0f) << i;
}

TEST_F(KeysTest, Image2DPlacementKeys) {
    // 640 x 360 viewport: one move step is 5 / 360 up or down, 5 / 640 sideways.
    struct Case {
        char key;
        Image2DPlacement expected;
    };
    const Case cases[] = {
        {'h', {1, 1, 0, 0, 5.0f / 360}},  {'n', {1, 1, 0, 0, -5.0f / 360}}, {'b', {1, 1, 0, -5.0f / 640, 0}},
        {'m', {1, 1, 0, 5.0f / 640, 0}},  {'i', {1, 1, 1, 0, 0}},           {'k', {1, 1, -1, 0, 0}},
        {'u', {1.01f, 1.01f, 0, 0, 0}},   {'j', {0.99f, 0.99f, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        hold({key_letter(c.key)});
        // A fresh placement is scale 1, 1, angle 0, x 0, y 0, so each expectation is one step from
        // that.
        Image2DPlacement p;
        // Movement keys report false; the return is true only for the dump key.
        EXPECT_FALSE(image2d_edit(p, 640, 360));
        EXPECT_FLOAT_EQ(p.scale_x, c.expected.scale_x) << c.key;
        EXPECT_FLOAT_EQ(p.scale_y, c.expected.scale_y) << c.key;
        EXPECT_FLOAT_EQ(p.angle, c.expected.angle) << c.key;
        EXPECT_FLOAT_EQ(p.x, c.expected.x) << c.key;
        EXPECT_FLOAT_EQ(p.y, c.expected.y) << c.key;
        // Unlike the dump key, these keys stay down, so holding one applies a step on every call.
        EXPECT_TRUE(keys_down[key_letter(c.key)]) << "held keys repeat every frame";
    }
}

TEST_F(KeysTest, Image2DMovesScaleWithTheScaleAndResetRestores) {
    Image2DPlacement p;
    p.scale_x = 2;
    p.scale_y = 0.5f;
    hold({key_letter('m'), key_letter('h')});
    image2d_edit(p, 640, 360);
    // The step is divided by the scale: scale_x 2 halves the sideways step to 5 / 1280, and
    // scale_y 0.5 doubles the vertical one to 5 / 180.
    EXPECT_FLOAT_EQ(p.x, 5.0f / (640 * 2));
    EXPECT_FLOAT_EQ(p.y, 5.0f / (360 * 0.5f));
    // A scale of exactly 0 does not move (no division by zero).
    p.scale_x = p.scale_y = 0;
    const Image2DPlacement before = p;
    image2d_edit(p, 640, 360);
    EXPECT_EQ(p.x, before.x);
    EXPECT_EQ(p.y, before.y);
    // r restores the default placement whatever the earlier state.
    hold({key_letter('r')});
    image2d_edit(p, 640, 360);
    EXPECT_EQ(p.scale_x, 1);
    EXPECT_EQ(p.scale_y, 1);
    EXPECT_EQ(p.angle, 0);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
}

TEST_F(KeysTest, Image2DDumpOncePerPress) {
    Image2DPlacement p{1.5f, 0.25f, 30, -0.125f, 0.5f};
    hold({key_letter('c')});
    // Pressing c returns true and clears the key, so the next call returns false: one dump per
    // press.
    EXPECT_TRUE(image2d_edit(p, 640, 360));
    EXPECT_FALSE(keys_down[key_letter('c')]);
    EXPECT_FALSE(image2d_edit(p, 640, 360));
    char line[128];
    image2d_dump(p, line, sizeof line);
    // Fields in order scale_x, scale_y, angle, x, y, each with six decimals, space separated and
    // ending in a newline.
    EXPECT_STREQ(line, "1.500000 0.250000 30.000000 -0.125000 0.500000\n");
}

TEST_F(KeysTest, ImageMatrixEditStepsPerPressOrPerCallWithLeftAlt) {
    float o[IMAGEMATRIX_OFFSETS] = {};
    // Digit 1 (scale x) with q: +0.1, then q is released by the editor.
    hold({key_digit('1'), key_letter('q')});
    imagematrix_edit(o);
    EXPECT_FLOAT_EQ(o[0], 0.1f);
    EXPECT_FALSE(keys_down[key_letter('q')]);
    EXPECT_TRUE(keys_down[key_digit('1')]);
    imagematrix_edit(o);
    // The second call adds nothing because q was released after the first step.
    EXPECT_FLOAT_EQ(o[0], 0.1f);
    // Digit 6 (rotate z) with a and Left Alt: -0.5 at every call.
    hold({key_digit('6'), key_letter('a'), KEY_LALT});
    imagematrix_edit(o);
    imagematrix_edit(o);
    // Left Alt keeps a held: two calls give two steps of -0.5.
    EXPECT_FLOAT_EQ(o[5], -1.0f);
    EXPECT_TRUE(keys_down[key_letter('a')]);
    // Digit 9 (translate z) with q: +0.5; other offsets untouched.
    hold({key_digit('9'), key_letter('q')});
    imagematrix_edit(o);
    EXPECT_FLOAT_EQ(o[8], 0.5f);
    // Only the selected offset changes: o[0] keeps 0.1 and o[5] keeps -1.
    for (int i : {1, 2, 3, 4, 6, 7}) EXPECT_EQ(o[i], 0) << i;
    // q without a digit changes nothing; r clears all.
    hold({key_letter('q')});
    imagematrix_edit(o);
    EXPECT_FLOAT_EQ(o[0], 0.1f);
    hold({key_letter('r')});
    imagematrix_edit(o);
    for (float v : o) EXPECT_EQ(v, 0);
}

TEST(ImageMatrix, DumpIsASplineKeyWithAHeaderComment) {
    const float v[IMAGEMATRIX_OFFSETS] = {1, 2, 3, 45, 0, -90, 0.5f, -1, 2.25f};
    char text[512];
    imagematrix_dump(v, text, sizeof text);
    // The first line starts with ';' and names the nine offsets in array order; the second holds
    // their values with six decimals.
    EXPECT_STREQ(text,
                 ";ScaleX ScaleY ScaleZ RotateX RotateY RotateZ TranslateX TranslateY TranslateZ\n"
                 "1.000000 2.000000 3.000000 45.000000 0.000000 -90.000000 0.500000 -1.000000 2.250000\n");
}

TEST(ImageMatrix, CopiesWhileTheCounterIsBelowParamZero) {
    struct Case {
        float param;
        int copies;
    };
    const Case cases[] = {{3, 3}, {2.5f, 3}, {0.1f, 1}, {0, 0}, {-4, 0}, {NAN, 0},
                          {1e12f, IMAGEMATRIX_MAX_COPIES}, {INFINITY, IMAGEMATRIX_MAX_COPIES}};
    // The count is how many of 0, 1, 2, ... lie below param: 2.5 gives 3 and 0.1 gives 1; zero,
    // negative or NaN give none, and huge or infinite values stop at IMAGEMATRIX_MAX_COPIES.
    for (const Case& c : cases) EXPECT_EQ(imagematrix_copy_count(c.param), c.copies) << c.param;
}

TEST(ImagePart, FractionMovesOverTheSectionAndIsSafeWithoutDuration) {
    Section s;
    s.duration = 4;
    s.run_time = 1;
    // The result moves from the second argument to the third by run_time / duration: 0 + (1 - 0) x
    // 1/4 = 0.25, then 1 + (0.5 - 1) x 1/4 = 0.875.
    EXPECT_FLOAT_EQ(imagepart_fraction(s, 0, 1), 0.25f);
    EXPECT_FLOAT_EQ(imagepart_fraction(s, 1, 0.5f), 0.875f);
    s.run_time = 0;
    EXPECT_EQ(imagepart_fraction(s, 0.2f, 1), 0.2f);
    // Without a positive duration, NaN included, the result is the end value 0.75.
    for (float d : {0.0f, -3.0f, NAN}) {
        s.duration = d;
        s.run_time = 2;
        EXPECT_EQ(imagepart_fraction(s, 0, 0.75f), 0.75f) << d;
    }
}

TEST(ImagePart, SplitAtTheFraction) {
    struct Case {
        float f;
        double split;  // x of the split for a 64-unit wide picture
    };
    // The split sits at -32 + f x 64, so f = 0.375 gives -8, and f = 0 or 1 puts it on an edge.
    const Case cases[] = {{0.375f, -8}, {0, -32}, {1, 32}, {0.5f, 0}};
    for (const Case& c : cases) {
        ImageQuad left, right;
        image_quad_init(left, 1, 64, 8);
        image_quad_init(right, 1, 64, 8);
        imagepart_split(left, right, c.f, 64);
        // Left part: from the picture's left edge to the split, texture 0..f.
        EXPECT_EQ(left.vertices[0][0], -32);
        EXPECT_EQ(left.vertices[1][0], c.split);
        EXPECT_EQ(left.vertices[2][0], c.split);
        EXPECT_EQ(left.vertices[3][0], -32);
        const double lt[4][2] = {{0, 0}, {c.f, 0}, {c.f, 1}, {0, 1}};
        // Right part: from the split to the right edge, the single column at f.
        EXPECT_EQ(right.vertices[0][0], c.split);
        EXPECT_EQ(right.vertices[1][0], 32);
        EXPECT_EQ(right.vertices[2][0], 32);
        EXPECT_EQ(right.vertices[3][0], c.split);
        // Every right-hand texture coordinate has x = f, so the right part stretches the one texel
        // column at f; unlike a fresh quad, these coordinates reach 0 and 1 without the inset.
        const double rt[4][2] = {{c.f, 0}, {c.f, 0}, {c.f, 1}, {c.f, 1}};
        for (int i = 0; i < 4; i++) {
            for (int j = 0; j < 2; j++) {
                EXPECT_EQ(left.tex_coords[i][j], lt[i][j]) << c.f;
                EXPECT_EQ(right.tex_coords[i][j], rt[i][j]) << c.f;
            }
        }
        // Heights are the picture's.
        EXPECT_EQ(left.vertices[0][1], 4);
        EXPECT_EQ(right.vertices[2][1], -4);
    }
}
