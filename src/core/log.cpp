// Logging: errors, warnings, traces, and the section and script error forms.
// Outside debug mode only errors print, and the first one ends the process.
#include <cstdio>
#include <cstdlib>

#include "core/core.h"

const char* const LOG_SEPARATOR =
    "============================================================\n";

namespace {

LogSinks sinks;

void default_write(LogStream stream, const char* text) {
    FILE* f = stream == LOG_STDERR ? stderr : stdout;
    fputs(text, f);
    fflush(f);
}

void write_text(LogStream stream, const char* text) {
    (sinks.write ? sinks.write : default_write)(stream, text);
}

// Formats into a 1024-byte buffer; vsnprintf cuts longer messages.
void format_message(char (&buf)[LOG_MESSAGE_MAX + 1], const char* format, va_list args) {
    vsnprintf(buf, sizeof buf, format, args);
}

// The printed line: prefix + message + suffix. The message is already bounded,
// so the line fits a buffer of twice the message size.
void print_line(LogStream stream, const char* line_format, const char* message) {
    char line[2 * (LOG_MESSAGE_MAX + 1)];
    snprintf(line, sizeof line, line_format, message);
    write_text(stream, line);
}

void error_message(const char* message) {
    if (!cfg.debug) (sinks.shutdown ? sinks.shutdown : engine_shutdown)();
    print_line(LOG_STDERR, "Error: %s\n", message);
    if (!cfg.debug) {
        if (sinks.fatal) {
            sinks.fatal();
        } else {
            exit(1);
        }
    }
}

}  // namespace

void log_set_sinks(const LogSinks& s) { sinks = s; }

void log_error(const char* format, ...) {
    char msg[LOG_MESSAGE_MAX + 1];
    va_list args;
    va_start(args, format);
    format_message(msg, format, args);
    va_end(args);
    error_message(msg);
}

void log_warning(const char* format, ...) {
    if (!cfg.debug) return;
    char msg[LOG_MESSAGE_MAX + 1];
    va_list args;
    va_start(args, format);
    format_message(msg, format, args);
    va_end(args);
    char line[2 * (LOG_MESSAGE_MAX + 1)];
    snprintf(line, sizeof line, "Warning: second %.2f, message '%s'\n", demo_time, msg);
    write_text(LOG_STDERR, line);
}

void log_trace(const char* format, ...) {
    if (!cfg.debug) return;
    char msg[LOG_MESSAGE_MAX + 1];
    va_list args;
    va_start(args, format);
    format_message(msg, format, args);
    va_end(args);
    print_line(LOG_STDOUT, "Trace: %s\n", msg);
}

void log_raw(const char* format, ...) {
    if (!cfg.debug) return;
    char msg[LOG_MESSAGE_MAX + 1];
    va_list args;
    va_start(args, format);
    format_message(msg, format, args);
    va_end(args);
    write_text(LOG_STDOUT, msg);
}

void section_error(const char* format, ...) {
    char msg[LOG_MESSAGE_MAX + 1];
    va_list args;
    va_start(args, format);
    format_message(msg, format, args);
    va_end(args);
    const Section* s = current_section;
    if (s) {
        log_error("%s (%d, %f -> %f): %s", section_type_name(s), s->layer, s->start, s->end, msg);
    } else {
        log_error("%s", msg);
    }
}

void script_error(const char* message, const char* file, int line) {
    log_error("%s (file '%s', line %d)", message, file ? file : "", line);
}
