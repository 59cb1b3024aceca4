// efxRepeat: wraps a private section of another type and plays it again and
// again inside its own time span.
//   string 0: the wrapped type's name; strings 1 on: the wrapped strings.
//   param 0: period (s); param 1: length of one run (s), the wrapped duration;
//   param 2: the wrapped local time as each run starts; params 3 on: the
//   wrapped params. Splines are shared with the wrapped section.
#include <cmath>

#include "core_types/types.h"

void repeat_timer_init(RepeatTimer& t, float outer_start, float now) {
    double start = outer_start;
    // Whole runs that ended before now are skipped in steps of the run length
    // (not of the period), computed in one step: a tiny run length after a
    // long seek must not loop for ever.
    if (t.length > 0 && now >= start + t.length) {
        start += std::floor((static_cast<double>(now) - start) / t.length) * t.length;
        if (start > now) start -= t.length;
    }
    t.start = static_cast<float>(start);
    t.end = t.start + t.length;
    if (t.length > 0 && now >= t.end) {  // float rounding left one ended run
        t.start += t.length;
        t.end = t.start + t.length;
    }
    t.active = false;
    t.saved_outer = 0;
}

RepeatStep repeat_timer_step(RepeatTimer& t, float now, float outer_run_time) {
    RepeatStep step;
    if (!t.active && now >= t.start) {
        step.begin = true;
        // A period shorter than the run cuts each run at the period.
        t.stop = t.period < t.length ? t.start + t.period : t.end;
        t.active = true;
        t.saved_outer = outer_run_time;
    }
    if (!t.active) return step;
    step.active = true;
    step.run_time = t.local_start + outer_run_time - t.saved_outer;
    if (now <= t.stop) {
        step.draw = true;
    } else {
        // The run is over; the wrapped end hook waits for the outer end.
        t.start += t.period;
        t.end = t.start + t.length;
        t.active = false;
    }
    return step;
}

namespace {

// The outer section's splines as the wrapped section's: a remote re-timing
// reloads the outer splines, so the shared entries are refreshed before use.
void share_splines(const Section& outer, Section& wrapped) {
    wrapped.spline_count = outer.spline_count;
    for (int i = 0; i < SECTION_MAX_SPLINES; i++) {
        wrapped.splines[i] = outer.splines[i];
        wrapped.spline_durations[i] = outer.spline_durations[i];
    }
}

}  // namespace

static void efxrepeat_load() {
    Section* outer = current_section;
    RepeatState* state = new RepeatState();
    outer->type_state.reset(state);
    Section& w = state->wrapped;
    const std::string& type_name = outer->strings[0];
    w.type = section_type_find(type_name.c_str());
    if (w.type < 0) section_error("unknown section '%s'", type_name.c_str());

    state->timer.period = outer->params[0];
    state->timer.length = outer->params[1];
    state->timer.local_start = outer->params[2];
    w.start = outer->start;
    w.duration = outer->params[1];
    w.end = w.start + w.duration;
    w.layer = outer->layer;
    w.blend_enabled = outer->blend_enabled;
    w.blend_src = outer->blend_src;
    w.blend_dst = outer->blend_dst;
    w.alpha_enabled = outer->alpha_enabled;
    w.alpha_func = outer->alpha_func;
    w.alpha_from = outer->alpha_from;
    w.alpha_to = outer->alpha_to;
    w.run_time = outer->params[2];
    // Errors of the wrapped section point at the efxRepeat header.
    w.script_file = outer->script_file;
    w.script_line = outer->script_line;
    // In debug mode a section short of values carries on with what it has.
    w.param_count = outer->param_count > 3 ? outer->param_count - 3 : 0;
    for (int i = 0; i < w.param_count; i++) w.params[i] = outer->params[i + 3];
    w.string_count = outer->string_count > 1 ? outer->string_count - 1 : 0;
    for (int i = 0; i < w.string_count; i++) w.strings[i] = outer->strings[i + 1];
    for (int i = 0; i < SECTION_MAX_SPLINES; i++) w.spline_files[i] = outer->spline_files[i];
    share_splines(*outer, w);

    // Loaded as the loader loads a section (its counts checked first); a
    // wrapped section of an unknown type never gets a hook call.
    section_load(&w);
    current_section = &w;
}

static void efxrepeat_init() {
    Section* outer = current_section;
    RepeatState* state = section_state<RepeatState>();
    if (!state) return;
    repeat_timer_init(state->timer, outer->start, demo_time);
    state->wrapped.start = state->timer.start;
    state->wrapped.end = state->timer.end;
    share_splines(*outer, state->wrapped);
}

static void efxrepeat_exec() {
    Section* outer = current_section;
    RepeatState* state = section_state<RepeatState>();
    if (!state) return;
    Section& w = state->wrapped;
    share_splines(*outer, w);
    const RepeatStep step = repeat_timer_step(state->timer, demo_time, outer->run_time);
    if (step.active) w.run_time = step.run_time;
    if (step.begin) section_call(&w, HOOK_INIT);
    if (step.draw) section_call(&w, HOOK_EXEC);
    w.start = state->timer.start;
    w.end = state->timer.end;
    current_section = &w;
}

static void efxrepeat_end() {
    RepeatState* state = section_state<RepeatState>();
    if (!state) return;
    section_call(&state->wrapped, HOOK_END);
    current_section = &state->wrapped;
}

// The wrapped section's hooks are checked as its own type's.
SECTION_TYPE(1, efxRepeat, LEAVES_ANY,
             SECTION_HOOKS(nullptr, efxrepeat_load, efxrepeat_init, efxrepeat_exec, efxrepeat_end),
             SECTION_SHAPE({needs(SHAPE_PARAMS, 3, SHAPE_ANY, "3 float(s) needed"),
                            needs(SHAPE_STRINGS, 1, SHAPE_ANY, "1 string(s) needed")},
                           {string_names_type(0, 3)}));
