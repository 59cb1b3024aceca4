// Captures every line the logging module prints; fatal errors are recorded
// instead of ending the test process.
#pragma once

#include <string>
#include <vector>

#include "engine/core.h"

struct LogCapture {
    static inline std::string out, err;
    static inline int fatal_count = 0, shutdown_count = 0;

    LogCapture() {
        out.clear();
        err.clear();
        fatal_count = shutdown_count = 0;
        LogSinks s;
        s.write = [](LogStream stream, const char* text) { (stream == LOG_STDERR ? err : out) += text; };
        s.fatal = [] { fatal_count++; };
        s.shutdown = [] { shutdown_count++; };
        log_set_sinks(s);
    }
    ~LogCapture() { log_set_sinks(LogSinks{}); }
};
