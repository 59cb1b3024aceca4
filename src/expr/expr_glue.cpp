// Engine glue for formulas: compile messages through log_error, the engine
// variables every formula can read (t, tend, beat, fps, viewport and
// render-to-texture sizes), and evaluation under a section's loop budget.
#include "core/section.h"
#include "expr/expr.h"
#include "gfx/gfx_pure.h"
#include "sound/sound.h"

namespace {

void report_error(const char* message) { log_error("%s", message); }

}  // namespace

int expression_compile(ExpressionHolder* holder) { return expr_holder_compile(holder, report_error); }

void expression_set_engine_vars(ExpressionHolder* holder) {
    const Section* s = current_section;
    const double values[EXPR_ENGINE_VAR_COUNT] = {
        s ? s->run_time : 0.0,
        s ? s->duration : 0.0,
        beat_level,
        fps_average,
        static_cast<double>(render_geometry.vpWidth),
        static_cast<double>(render_geometry.vpHeight),
        static_cast<double>(cfg.gl_rttWidth),
        static_cast<double>(cfg.gl_rttHeight),
    };
    expr_holder_set_engine(holder, values);
}

SectionFormulaBudget::SectionFormulaBudget() : section_(current_section), outer_(expr_budget_charged()) {
    Section* s = section_;
    if (!s) return;
    // A new frame or a new activation starts a fresh budget.
    const unsigned frame = frame_count + 1;
    if (s->formula_frame != frame || s->formula_start != s->starts) {
        s->formula_frame = frame;
        s->formula_start = s->starts;
        s->formula_passes = 0;
    }
    budget_.passes = s->formula_passes;
    expr_budget_charge(&budget_);
}

SectionFormulaBudget::~SectionFormulaBudget() {
    if (!section_) return;
    expr_budget_charge(outer_);
    section_->formula_passes = budget_.passes;
}

bool expression_error_first(int code) {
    Section* s = current_section;
    // Reported once per activation: a formula evaluated per vertex or per
    // particle would otherwise repeat its message thousands of times a frame.
    // `starts` + 1 keeps a section that never started (0) reportable.
    if (code == EXPR_OK || !s || s->formula_reported == s->starts + 1) return false;
    // A paused demo ends and starts its sections again at every redraw, so
    // each redraw is an activation: a section that has already said it stays
    // quiet until the demo plays again.
    if (s->formula_reported != 0 && play_state != PLAY_PLAYING) return false;
    s->formula_reported = s->starts + 1;
    return true;
}

int expression_eval(ExpressionHolder* holder, const char* what) {
    Section* s = current_section;
    if (!s) return expr_holder_eval(holder);
    int code;
    {
        SectionFormulaBudget budget;
        code = expr_holder_eval(holder);
    }
    if (expression_error_first(code)) {
        section_error("%sExpression evaluation Error (%d): %s", what ? what : "", code,
                      holder ? holder->text.c_str() : "");
    }
    return code;
}
