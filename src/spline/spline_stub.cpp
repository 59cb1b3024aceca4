// Placeholder bodies until splines land.
#include "spline/spline.h"

void section_load_splines(Section*) {}
