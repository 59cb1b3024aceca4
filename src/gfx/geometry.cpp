// Picture geometry: the render viewport and render-to-texture coordinates that
// follow from the window size, the panoramic and low-quality settings and the
// render-to-texture size. Plain arithmetic, no GL.
#include <cmath>

#include "gfx/gfx_pure.h"

RenderGeometry render_geometry;

float render_aspect_ratio(bool panoramic) {
    return panoramic ? 16.0f / 9.0f : 4.0f / 3.0f;
}

void video_set_aspect_default() {
    render_geometry.aspectRatio = render_aspect_ratio(true);
}

RenderGeometry render_geometry_compute(const GeometryInput& in, float aspectRatio) {
    RenderGeometry g;
    g.aspectRatio = aspectRatio;
    // Conversions truncate toward zero, as everywhere in the engine.
    g.lowQualityHeight = static_cast<int>(std::ceil(static_cast<float>(in.width) / aspectRatio));
    if (in.lowquality) {
        g.vpX = 0;
        g.vpY = 0;
        g.vpWidth = in.rttWidth;
        g.vpHeight = in.rttHeight;
        g.rttCoordU = 1.0f;
        g.rttCoordV = 1.0f;
        return g;
    }
    g.vpX = 0;
    g.vpWidth = in.width;
    if (in.panoramic) {
        g.vpHeight = g.lowQualityHeight;
        g.vpY = static_cast<int>((in.height - g.vpHeight) * 0.5);
    } else {
        g.vpHeight = in.height;
        g.vpY = 0;
    }
    g.rttCoordU = in.rttWidth > 0 ? static_cast<float>(g.vpWidth) / static_cast<float>(in.rttWidth) : 1.0f;
    g.rttCoordV = in.rttHeight > 0 ? static_cast<float>(g.vpHeight) / static_cast<float>(in.rttHeight) : 1.0f;
    return g;
}
