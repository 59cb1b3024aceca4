// The tap distances of the doubling blur.
#include "effects/steps/blur_steps.h"

int blur_steps(float size, float* out, int max) {
    int n = 0;
    float s = 1.0f;
    while (n < max) {
        out[n++] = s;
        if (!(size > s)) break;
        s = 2.0f * s;
        if (s > size) s = size;
    }
    return n;
}
