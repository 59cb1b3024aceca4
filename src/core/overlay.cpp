// Placeholder overlays until the bitmap font lands.
#include "core/core.h"

void overlay_init() {}
void overlay_draw() {}
