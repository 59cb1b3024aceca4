// Logging: errors, warnings, traces, and the section and script error forms.
// Outside debug mode only errors print, and the first one ends the process.
// Pure: no platform, no engine.
#pragma once

#include <cstdarg>
#include <string>

// ===========================================================================
// Logging
// ===========================================================================

constexpr int LOG_MESSAGE_MAX = 1023;  // characters after formatting; longer ones are cut

#define VANTOR_PRINTF(a, b) __attribute__((format(printf, a, b)))
// Fatal outside debug mode: engine_shutdown, "Error: %s\n" on stderr, exit 1.
void log_error(const char* format, ...) VANTOR_PRINTF(1, 2);
// Debug mode only: "Warning: second %.2f, message '%s'\n" on stderr.
void log_warning(const char* format, ...) VANTOR_PRINTF(1, 2);
// Debug mode only: "Trace: %s\n" on stdout.
void log_trace(const char* format, ...) VANTOR_PRINTF(1, 2);
// log_error "%s (file '%s', line %d)".
void script_error(const char* message, const char* file, int line);
// script_error followed by a second line: "%s (file '%s', line %d)\n%s".
void script_error_hint(const char* message, const char* file, int line, const char* hint);
// Debug-mode raw output to stdout (separator lines, loader timings).
void log_raw(const char* format, ...) VANTOR_PRINTF(1, 2);
// The separator: sixty '=' and a newline.
extern const char* const LOG_SEPARATOR;

enum LogStream { LOG_STDOUT = 0, LOG_STDERR = 1 };
struct LogSinks {
    // Receives every complete piece of text printed; default writes to stdout/stderr.
    void (*write)(LogStream stream, const char* text) = nullptr;
    // Runs after a fatal error has been printed; default exits with code 1.
    void (*fatal)() = nullptr;
    // Runs before a fatal error is printed; default: the engine's shutdown
    // (log_set_engine_shutdown), nothing when no engine is linked.
    void (*shutdown)() = nullptr;
};
// Replaces the sinks (tests capture lines this way); pass {} to restore the defaults.
void log_set_sinks(const LogSinks& sinks);
// The sinks in use, so that a borrower can put them back.
LogSinks log_get_sinks();
// Errors that must not end the demo (a file saved while it plays): while a
// trap is set, log_error prints its line on standard error in every mode,
// hands the message to the trap and returns as it does in debug mode; the
// caller carries on. log_set_error_trap returns the trap it replaces, so
// that a narrower one can be set for a while and the wider one put back.
using LogErrorTrap = void (*)(const char* message);
LogErrorTrap log_set_error_trap(LogErrorTrap trap);
// Printed in every mode on standard error as "%s\n": what the engine did on
// the user's behalf that the user must hear about (reloads, their failures).
void log_report(const char* format, ...) VANTOR_PRINTF(1, 2);
// The second line of every error while the work at hand has a place of its
// own (a section's script line): `context` returns it with its newline, or
// nothing. Sections set it (core/section.h), so that logging knows none.
void log_set_context(std::string (*context)());
// The default shutdown sink. The engine registers its own shutdown here, so
// that this bottom layer never calls up into it.
void log_set_engine_shutdown(void (*shutdown)());

