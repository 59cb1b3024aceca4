// Engine glue for formulas: compile messages through log_error, and the engine
// variables every formula can read (t, tend, beat, fps, viewport and
// render-to-texture sizes).
#include "core/core.h"
#include "expr/expr.h"
#include "sound/sound.h"

namespace {

void report_error(const char* message) { log_error("%s", message); }

}  // namespace

int expression_compile(ExpressionHolder* holder) { return expr_holder_compile(holder, report_error); }

// Until the graphics module provides the render viewport, the configured
// window size stands in.
__attribute__((weak)) void expr_engine_viewport(int* width, int* height) {
    *width = cfg.gl_width;
    *height = cfg.gl_height;
}

void expression_set_engine_vars(ExpressionHolder* holder) {
    int vp_width = 0, vp_height = 0;
    expr_engine_viewport(&vp_width, &vp_height);
    const Section* s = current_section;
    const double values[EXPR_ENGINE_VAR_COUNT] = {
        s ? s->run_time : 0.0,
        s ? s->duration : 0.0,
        beat_level,
        fps_average,
        static_cast<double>(vp_width),
        static_cast<double>(vp_height),
        static_cast<double>(cfg.gl_rttWidth),
        static_cast<double>(cfg.gl_rttHeight),
    };
    expr_holder_set_engine(holder, values);
}
