// The loader: between start-up and the first frame it builds the ready queue,
// reads spline files, runs every type's preload and every played section's
// load, redrawing the loading screen and taking one event after each step.
#include <SDL2/SDL.h>

#include <cstdlib>

#include "engine/core.h"
#include "gfx/gfx.h"
#include "shaders/shaders.h"
#include "spline/spline.h"

namespace {

Section* find_loading_section() {
    for (Section* s = section_list; s; s = s->next) {
        if (s->type == SECTION_LOADING) return s;
    }
    return nullptr;
}

double seconds_since(Uint32 t0) { return (SDL_GetTicks() - t0) * 0.001; }

// When the loading screen was last drawn (clock_now seconds).
double last_redraw = 0;
// A test aid: VANTOR_LOAD_STEP_DELAY_MS makes every load step last that many
// milliseconds longer, so that a test can watch the loading screen part way
// and act while the engine loads, however fast the machine.
int step_delay_ms = 0;

// Redraws the loading screen when it is due, takes at most one event, and
// leaves the process when the user asked to quit. Drawing and presenting a
// frame costs far more than most load steps, so the screen is redrawn at
// most at the display's pace; the bar still moves as smoothly to the eye.
// The pause is counted from the end of the last redraw: on a busy machine a
// redraw may itself take longer than 1/60 s, and the loading must still go on
// between two of them.
void loading_step(Section* loading) {
    const bool last_step = load_done >= load_preload_total + load_section_total;
    if (loading && loading_redraw_due(clock_now(), last_redraw, last_step)) {
        section_call(loading, HOOK_EXEC);
        last_redraw = clock_now();
    }
    if (step_delay_ms > 0) SDL_Delay(static_cast<Uint32>(step_delay_ms));
    SDL_Event event;
    if (SDL_PollEvent(&event)) event_dispatch(event);
    if (quit_requested) {
        engine_shutdown();
        exit(0);
    }
}

}  // namespace

bool loading_redraw_due(double now, double last_redraw, bool last_step) {
    return last_step || now - last_redraw >= LOADING_REDRAW_INTERVAL || now < last_redraw;
}

int placeholder_types_report() {
    bool reported[SECTION_TYPE_COUNT] = {};
    int count = 0;
    for (const Section* s = ready_queue; s; s = s->queue_next) {
        if (s->type < 0 || s->type >= SECTION_TYPE_COUNT || reported[s->type]) continue;
        const SectionType& t = section_types[s->type];
        if (t.preload || t.load || t.init || t.exec || t.end) continue;
        reported[s->type] = true;
        count++;
        log_warning("%s: section type not available in this build", SECTION_TYPE_NAMES[s->type]);
    }
    return count;
}

void section_load_owned(Section* s) {
    const void* owner = tex_owner_set(s);
    const void* shader_owner = glslshad_owner_set(s);
    section_load(s);
    glslshad_owner_set(shader_owner);
    tex_owner_set(owner);
}

void section_make_ready(Section* s) {
    {
        SectionErrorScope scope(s);
        section_load_splines(s);
    }
    section_call(s, HOOK_PRELOAD);
    section_load_owned(s);
}

void section_destroy(Section* s) {
    if (!s) return;
    if (current_section == s) current_section = nullptr;
    tex_release_owner(s);
    glslshad_release_owner(s);
    delete s;
}

bool section_in_played_window(const Section& s) {
    if (cfg.slave == 1) return true;
    return (cfg.demo_end > s.start || cfg.demo_end == 0) && cfg.demo_start < s.end;
}

void loader_run() {
    play_state = PLAY_LOADING;
    const char* delay = getenv("VANTOR_LOAD_STEP_DELAY_MS");
    step_delay_ms = delay ? atoi(delay) : 0;
    if (step_delay_ms > 1000) step_delay_ms = 1000;
    Uint32 t0 = SDL_GetTicks();
    log_raw("\n%s", LOG_SEPARATOR);
    log_raw("loading: start\n");

    // In debug mode a production without a loading section loads without a
    // loading screen.
    Section* loading = find_loading_section();
    if (!loading) log_error("Loading section not found");

    load_preload_total = load_section_total = load_done = 0;
    if (loading) {
        section_call(loading, HOOK_PRELOAD);
        section_load_owned(loading);
        section_call(loading, HOOK_INIT);
        section_call(loading, HOOK_EXEC);
    }
    last_redraw = clock_now();

    ready_queue = nullptr;
    run_list = nullptr;
    log_raw("loading: section setup complete, %.2f seconds\n", seconds_since(t0));

    for (Section* s = section_list; s; s = s->next) {
        s->queue_next = s->queue_prev = s->run_next = s->run_prev = nullptr;
        if (!section_in_played_window(*s)) continue;
        load_section_total++;
        SectionErrorScope scope(s);
        section_load_splines(s);
        ready_queue_insert(s);
    }

    // Sections of a type this build lacks play as nothing; say so once per type.
    placeholder_types_report();

    load_preload_total += SECTION_TYPE_COUNT - 1;
    log_raw("loading: build ready queue, %.2f seconds\n", seconds_since(t0));
    log_raw("loading: %d sections to be preloaded\n", load_preload_total);

    for (int type = 1; type < SECTION_TYPE_COUNT; type++) {
        section_hook_run(section_types[type].preload, loading, type, HOOK_PRELOAD);
        load_done++;
        loading_step(loading);
    }
    log_raw("loading: sections preloaded, %.2f seconds\n", seconds_since(t0));
    log_raw("loading: %d sections to be loaded\n", load_section_total);

    for (Section* s = ready_queue; s; s = s->queue_next) {
        section_load_owned(s);
        load_done++;
        loading_step(loading);
    }
    log_raw("\nloading: sections loaded, %.2f seconds\n", seconds_since(t0));
    if (loading) section_call(loading, HOOK_END);
}
