// What the editor's messages do to the engine: the demo's start, time and end,
// and sections added, replaced, deleted, toggled and re-timed while the demo
// runs. Main thread only, between frames (never inside a hook).
//
// section_new and section_delete are the engine's way to add sections from
// script text and to remove them at run time; anything that edits a running
// production uses them.
#pragma once

#include <string>
#include <vector>

#include "engine/core.h"
#include "remote/protocol.h"

// The first section of section_list (the most recently created) whose id is
// exactly `id`; null when none has it. An empty id names no section.
Section* section_find(const std::string& id);

// demo_start = 0 for a negative time, else the time, kept at or below
// demo_end when the demo has an end.
void demo_set_start(float seconds);
// demo_time = the time, 0 for a negative one. Nothing is rebuilt.
void demo_set_time(float seconds);
// demo_end = 0 (no end) for a negative time, else at least demo_start.
void demo_set_end(float seconds);

// Parses script text as a script file without a name (configuration lines
// set keys) and loads every section it created, oldest first: its spline
// files, its type's preload hook and its load hook; then rebuilds the
// timeline. Text that creates no section calls no hook. Returns the number
// of sections created.
// Errors in the text name `request` and the line.
int section_new(const std::string& text, const char* request = "section new");
// Unlinks the section from section_list, rebuilds the timeline (which calls
// its end hook when it was running) and frees it. False when no section has
// the id.
bool section_delete(const std::string& id);
// section_delete, then section_new.
void section_update(const std::string& id, const std::string& text);
// Flips the enabled flag of each section named (twice for an id named twice).
// The caller presents a frame afterwards.
void section_toggle(const std::vector<std::string>& ids);
// Moves the start (or end) of each section named; its duration follows, its
// spline files are reloaded over the new duration. Then rebuilds the
// timeline. Times are stored as given.
void section_set_start(float seconds, const std::vector<std::string>& ids);
void section_set_end(float seconds, const std::vector<std::string>& ids);
// Sets the layer of the section named, then rebuilds the timeline (also when
// none matched).
void section_set_layer(int layer, const std::string& id);

// The section a script declared at the place (its file as the engine read
// it, and its header line), or null.
Section* section_find_at(const SectionPlace& place);
// Sets what `changes` names on the section at `place` at once (start and end
// together: one duration, its splines re-timed once), then rebuilds the
// timeline. False when no section is declared there.
bool section_set(const SectionPlace& place, const SectionChanges& changes);

// Runs one editor message against the engine and returns the reply; a toggle
// presents a frame at once.
std::string remote_command(const std::string& message);
// Starts slave mode's listener (remote/remote.h) with the engine's commands
// behind it.
void net_init();
