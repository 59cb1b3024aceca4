// Engine glue for formulas: compile messages through log_error, and the engine
// variables every formula can read (t, tend, beat, fps, viewport and
// render-to-texture sizes).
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
