// Engine core: every header of the core in one, for engine code and tests.
//   core/log.h      logging (pure)
//   core/config.h   configuration keys and kernel variables (pure)
//   core/section.h  sections and the section-type table (pure)
//   core/script.h   the script parser (pure)
//   core/files.h    plain and data files, script discovery (file layer)
//   core/engine.h   start-up, loader, timeline, control (engine)
// Code in a pure library includes the pure headers it needs, never this one.
#pragma once

#include "core/config.h"
#include "engine/engine.h"
#include "files/files.h"
#include "core/log.h"
#include "core/script.h"
#include "core/section.h"
