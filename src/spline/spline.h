// Spline files and their evaluation over a section's life.
#pragma once

#include "core/core.h"

// Reads every spline file of a section and spreads its keys over the
// section's spline_durations; stops at the first failure.
void section_load_splines(Section* s);
