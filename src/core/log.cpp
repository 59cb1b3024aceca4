// Logging: errors, warnings, traces, and the section and script error forms.
// Outside debug mode only errors print, and the first one ends the process.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/config.h"
#include "core/log.h"

const char* const LOG_SEPARATOR =
    "============================================================\n";

namespace {

LogSinks sinks;
void (*engine_shutdown_sink)() = nullptr;
LogErrorTrap error_trap = nullptr;
std::string (*context_line)() = nullptr;

void default_write(LogStream stream, const char* text) {
    FILE* f = stream == LOG_STDERR ? stderr : stdout;
    fputs(text, f);
    fflush(f);
}

void write_text(LogStream stream, const char* text) {
    (sinks.write ? sinks.write : default_write)(stream, text);
}

// Formats a message into a 1024-byte buffer; vsnprintf cuts longer messages.
struct Message {
    char text[LOG_MESSAGE_MAX + 1];
    explicit Message(const char* format, va_list args) { vsnprintf(text, sizeof text, format, args); }
};

// Declares `msg`, the formatted message of a variadic function's arguments.
#define FORMAT_MESSAGE(msg, format)      \
    va_list args_;                       \
    va_start(args_, format);             \
    Message msg(format, args_);          \
    va_end(args_)

// The printed line: prefix + message + suffix. The message is already bounded,
// so the line fits a buffer of twice the message size.
void print_line(LogStream stream, const char* line_format, const char* message) {
    char line[2 * (LOG_MESSAGE_MAX + 1)];
    snprintf(line, sizeof line, line_format, message);
    write_text(stream, line);
}

void error_message(const char* message) {
    // Composed before the shutdown, which may take the sections with it.
    const std::string context = context_line ? context_line() : std::string();
    char line[2 * (LOG_MESSAGE_MAX + 1)];
    snprintf(line, sizeof line, "Error: %s\n", message);
    if (error_trap) {
        write_text(LOG_STDERR, (line + context).c_str());
        error_trap(message);
        return;
    }
    if (!cfg.debug) {
        if (sinks.shutdown) {
            sinks.shutdown();
        } else if (engine_shutdown_sink) {
            engine_shutdown_sink();
        }
    }
    write_text(LOG_STDERR, (line + context).c_str());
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

LogSinks log_get_sinks() { return sinks; }

LogErrorTrap log_set_error_trap(LogErrorTrap trap) {
    LogErrorTrap old = error_trap;
    error_trap = trap;
    return old;
}

void log_report(const char* format, ...) {
    FORMAT_MESSAGE(msg, format);
    print_line(LOG_STDERR, "%s\n", msg.text);
}

void log_set_engine_shutdown(void (*shutdown)()) { engine_shutdown_sink = shutdown; }

void log_set_context(std::string (*context)()) { context_line = context; }

void log_error(const char* format, ...) {
    FORMAT_MESSAGE(msg, format);
    error_message(msg.text);
}

void log_warning(const char* format, ...) {
    if (!cfg.debug) return;
    FORMAT_MESSAGE(msg, format);
    char line[2 * (LOG_MESSAGE_MAX + 1)];
    snprintf(line, sizeof line, "Warning: second %.2f, message '%s'\n", demo_time, msg.text);
    write_text(LOG_STDERR, line);
}

void log_trace(const char* format, ...) {
    if (!cfg.debug) return;
    FORMAT_MESSAGE(msg, format);
    print_line(LOG_STDOUT, "Trace: %s\n", msg.text);
}

void log_raw(const char* format, ...) {
    if (!cfg.debug) return;
    FORMAT_MESSAGE(msg, format);
    write_text(LOG_STDOUT, msg.text);
}

void script_error(const char* message, const char* file, int line) {
    log_error("%s (file '%s', line %d)", message, file ? file : "", line);
}

void script_error_hint(const char* message, const char* file, int line, const char* hint) {
    log_error("%s (file '%s', line %d)\n%s", message, file ? file : "", line, hint ? hint : "");
}
