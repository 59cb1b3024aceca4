// Fuzz targets run the engine's readers with logging swallowed and errors
// returning (debug mode, no exit), whatever the input sets.
#pragma once

#include "core/config.h"
#include "core/log.h"

inline void fuzz_quiet_logging() {
    LogSinks sinks;
    sinks.write = [](LogStream, const char*) {};
    sinks.fatal = [] {};
    sinks.shutdown = [] {};
    log_set_sinks(sinks);
    cfg.debug = 1;
}
