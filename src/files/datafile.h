// Raw zziplib access for the readers that stream a data file themselves: now
// part of the file layer's header.
#pragma once

#include "files/files.h"
