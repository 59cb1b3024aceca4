// Reads what a window shows from the X server (XGetImage), independent of
// which GL buffer the engine could read back: on a software GL under Xvfb
// the front buffer reads as black, while the server holds every presented
// frame.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>

#include "harness/harness.h"

namespace window_grab {

// The window's contents, rows from the top; an empty image when the window
// cannot be read.
inline harness::Image grab(const std::string& window_id) {
    harness::Image img;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return img;
    const Window w = static_cast<Window>(std::strtoul(window_id.c_str(), nullptr, 10));
    XWindowAttributes a;
    if (XGetWindowAttributes(d, w, &a)) {
        if (XImage* x = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap)) {
            img.width = a.width;
            img.height = a.height;
            img.pixels.resize(static_cast<size_t>(a.width) * a.height);
            for (int y = 0; y < a.height; y++) {
                for (int px = 0; px < a.width; px++) {
                    const unsigned long p = XGetPixel(x, px, y);
                    harness::Rgba& c = img.pixels[static_cast<size_t>(y) * a.width + px];
                    c.r = static_cast<uint8_t>((p & x->red_mask) >> __builtin_ctzl(x->red_mask));
                    c.g = static_cast<uint8_t>((p & x->green_mask) >> __builtin_ctzl(x->green_mask));
                    c.b = static_cast<uint8_t>((p & x->blue_mask) >> __builtin_ctzl(x->blue_mask));
                }
            }
            XDestroyImage(x);
        }
    }
    XCloseDisplay(d);
    return img;
}

}  // namespace window_grab
