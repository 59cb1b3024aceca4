// The tap distances of the doubling blur (no GL).
#pragma once

// The blur steps for `size`, in pixels: 1, 2, 4, ..., the last one clamped to
// the size (size 5: 1, 2, 4, 5); one step of 1 for a size of 1 or less (or not
// a number). Fills `out` with up to `max` steps and returns how many there are.
int blur_steps(float size, float* out, int max);
