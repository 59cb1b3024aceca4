// Checking a production as the engine reads it, without a window: script
// errors, files named by sections that do not exist, spline files that do not
// parse, scenes that are no scene, layer-script lines in error and formulas
// that do not compile, each with its file, line and the engine's own message.
// vantor-check prints what this finds; the studio checks a script's unsaved
// text with the same code. Pure layer and the file layer: no SDL, no GL.
#pragma once

#include <string>
#include <vector>

struct CheckProblem {
    std::string file;  // script, spline or layer-script path as discovered ("./a.dsq"), or the production's label
    int line = 0;      // 1-based; 0 when the problem has no line of its own
    std::string message;
};

// "FILE:LINE: message", or "FILE: message" without a line: vantor-check's form.
std::string check_problem_text(const CheckProblem& problem);

struct CheckRun {
    std::vector<CheckProblem> problems;  // in the order found: script by script, section by section
    int scripts = 0;                     // scripts read
};

// Reads every script below the current folder (which must be the production
// folder) and checks every section, as vantor-check does. `label` names the
// production in problems of the whole production ("no loading section").
// When `text_path` is given, that script is read from `text` instead of from
// disk (it is read last when no script of that path exists on disk); paths
// compare without a leading "./". Leaves section_list and cfg as the scripts
// set them (the caller clears the list) and the log's sinks at their defaults.
// Not reentrant: the parser's state is the process's.
CheckRun check_production(const char* label, const char* text_path = nullptr, const std::string* text = nullptr);

// The studio's check of an unsaved script: check_production with `path`'s
// text taken from `text` and the rest of the production from disk (the
// current folder), starting from the default configuration. Writes no file.
// The process's section lists, configuration, current section, log sinks and
// error trap are put back as they were; calls from several threads are run
// one at a time. Problems of every file are returned (the caller picks those
// of its file by CheckProblem::file, with or without the leading "./").
std::vector<CheckProblem> check_script_text(const char* path, const std::string& text);
