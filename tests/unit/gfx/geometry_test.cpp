// Picture geometry arithmetic, without GL.
#include <gtest/gtest.h>

#include "gfx/gfx.h"

namespace {

struct GeometryCase {
    GeometryInput in;
    int vpX, vpY, vpWidth, vpHeight, lowQualityHeight;
    float u, v;
};

class GeometryTable : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(GeometryTable, ViewportAndTextureExtent) {
    const GeometryCase& c = GetParam();
    const RenderGeometry g = render_geometry_compute(c.in, render_aspect_ratio(c.in.panoramic));
    EXPECT_EQ(g.vpX, c.vpX);
    EXPECT_EQ(g.vpY, c.vpY);
    EXPECT_EQ(g.vpWidth, c.vpWidth);
    EXPECT_EQ(g.vpHeight, c.vpHeight);
    EXPECT_EQ(g.lowQualityHeight, c.lowQualityHeight);
    EXPECT_FLOAT_EQ(g.rttCoordU, c.u);
    EXPECT_FLOAT_EQ(g.rttCoordV, c.v);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GeometryTable,
    ::testing::Values(
        // 640 x 480 panoramic: a 360-row letterboxed picture.
        GeometryCase{{640, 480, true, false, 1024, 512}, 0, 60, 640, 360, 360, 0.625f, 0.703125f},
        // Panoramic off: the whole window.
        GeometryCase{{640, 480, false, false, 1024, 512}, 0, 0, 640, 480, 480, 0.625f, 0.9375f},
        // Taller than the window: -31.5 truncates toward zero.
        GeometryCase{{1000, 500, true, false, 1024, 512}, 0, -31, 1000, 563, 563, 1000.0f / 1024, 563.0f / 512},
        // Low quality: the render-to-texture size, whatever the window.
        GeometryCase{{1280, 720, true, true, 1024, 512}, 0, 0, 1024, 512, 720, 1.0f, 1.0f},
        GeometryCase{{800, 600, false, true, 512, 256}, 0, 0, 512, 256, 600, 1.0f, 1.0f}));

TEST(Geometry, AspectRatios) {
    EXPECT_EQ(render_aspect_ratio(true), 16.0f / 9.0f);
    EXPECT_EQ(render_aspect_ratio(false), 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(render_aspect_ratio(true), 1.7777778f);
    EXPECT_FLOAT_EQ(render_aspect_ratio(false), 1.3333334f);
    // The geometry keeps the ratio it is given.
    const RenderGeometry g = render_geometry_compute({640, 480, true, false, 1024, 512}, 1.5f);
    EXPECT_EQ(g.aspectRatio, 1.5f);
}

TEST(Geometry, DefaultAspectIsPanoramic) {
    render_geometry.aspectRatio = 1.0f;
    video_set_aspect_default();
    EXPECT_EQ(render_geometry.aspectRatio, 16.0f / 9.0f);
}

}  // namespace
