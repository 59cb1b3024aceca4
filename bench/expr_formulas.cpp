// Formula evaluator on the engine's own workload: the eight formulas sections
// evaluate per grid vertex, object vertex, particle, object or frame.
//
// One iteration is one frame: set the 8 engine variables, then for every row
// set the row's inputs, evaluate, and read every output back. The figure that
// counts is time_per_eval (frame time / evaluations per frame), inputs and
// outputs included. Two ways of passing values:
//   slots    - each name resolved once with valuelist_slot, values written and
//              read through the addresses (what section types do);
//   by_name  - valuelist_set / valuelist_get by name on every evaluation.
//   native   - the same arithmetic written in C++, as a yardstick for the
//              machine's speed at the time of the run.
// Before timing, frame 0 is run once and its checksum (sum of all outputs of
// all evaluations) compared with the reference; a mismatch fails the run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "expr/expr.h"

namespace {

// Each generator picks one list of input names and one way of making rows. input_names and
// input_row must agree on count and order for every value, because the native functions read
// inputs by position.
enum Generator { GRID41, GRID51, PARTICLES, OBJECTS, FRAME, SCALAR_X, SCALAR_N };

// The formula in C++: engine variables e, inputs in, outputs out.
using Native = void (*)(const double* e, const double* in, double* out);

// per_frame is the number of rows, and so of evaluations, in one frame. native must write its
// outputs in the order of the outputs string, because frame_native sums them by index. checksum is
// the sum of every output of frame 0.
struct Formula {
    const char* name;
    const char* text;
    Generator inputs;
    int per_frame;
    const char* outputs;  // space-separated
    double checksum;      // frame 0
    Native native;
};

// Engine variable indexes.
enum { T, TEND, BEAT };

// Returns lo below the range and hi above it, so clip(1.7, 0, 1) is 1 and clip(-0.2, 0, 1) is 0.
double clip(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

void n_mesh_deform(const double* e, const double* in, double* out) {
    // in[0..3] are x, y, r, p, the GRID41 order from input_names.
    const double t = e[T], x = in[0], y = in[1], r = in[2], p = in[3];
    out[0] = (x + 1) / 2 + 0.02 * std::sin(t * 3 + r * 10);
    out[1] = (y + 1) / 2 + 0.02 * std::cos(t * 2 + p * 8);
}
void n_mesh_colour(const double* e, const double* in, double* out) {
    const double t = e[T], r = in[2], p = in[3];
    out[0] = 0.5 + 0.5 * std::sin(r * 6 - t * 2);
    out[1] = 0.5 + 0.5 * std::sin(p * 3 + t);
    out[2] = 1 - r * 0.5;
    out[3] = clip(1.5 - r, 0, 1);
}
void n_vertex_wave(const double* e, const double* in, double* out) {
    // Indexes 8, 9 and 10 are n0, u0 and v0 in the GRID51 order, so changing that list means
    // changing these indexes.
    const double t = e[T], x0 = in[0], y0 = in[1], z0 = in[2], n0 = in[8], u0 = in[9], v0 = in[10];
    out[0] = x0 * (1 + 0.05 * std::sin(t + n0 * 0.01));
    out[1] = y0 + 0.1 * std::sin(x0 * 4 + t * 3) * std::cos(z0 * 4 + t * 2);
    out[2] = z0;
    out[3] = u0 + t * 0.1;
    out[4] = v0;
}
void n_particle_update(const double* e, const double* in, double* out) {
    // PARTICLES order: px0 at 1, py0 at 2, pz0 at 3, n at 7 and age at 9; count, px..pz and r are
    // set but unused here.
    const double beat = e[BEAT], px0 = in[1], py0 = in[2], pz0 = in[3], n = in[7], age = in[9];
    out[0] = 1 - age / 3;
    out[1] = 0.5 + 0.5 * std::sin(age * 4 + n);
    out[2] = beat;
    out[3] = 1 - age / 3;
    out[4] = px0 + std::sin(age + n) * age;
    out[5] = py0 + age * 2;
    out[6] = pz0 + std::cos(age + n) * age;
    out[7] = 0.2 + 0.1 * beat;
    out[8] = 3 - age;
}
// Ignores its inputs: every one of the 20 rows gives the same nine outputs for a given t.
void n_object_place(const double* e, const double*, double* out) {
    const double t = e[T];
    const double v[9] = {std::sin(t) * 3, 0, std::cos(t) * 3, t * 30, t * 45, 0, 1, 1, 1};
    for (int i = 0; i < 9; ++i) out[i] = v[i];
}
void n_shader_uniform(const double* e, const double*, double* out) {
    out[0] = 0.5 + 0.5 * std::sin(e[T] * 4);
}
void n_loop_for(const double*, const double* in, double* out) {
    double acc = 0;
    // Sums i*x for i from 0 to 9, which is 45*x. With x = 0.001k over k = 0..999, frame 0 gives 45
    // * 0.001 * 499500 = 22477.5, the table's checksum.
    for (double i = 0; i < 10; i = i + 1) acc = acc + i * in[0];
    out[0] = acc;
}
void n_nested_cond(const double* e, const double* in, double* out) {
    const double t = e[T], n = in[0];
    const double k = clip(t / 4, 0, 1);
    // An ease curve on k = clip(t/4, 0, 1). At frame 0, t = 1.25 gives k = 0.3125, so the first
    // branch returns pow(0.625, 2.2).
    out[0] = k < 0.5 ? std::pow(k * 2, 2.2) : 1 - std::pow((1 - k) * 2, 2.2) * 0.5;
    const double c = std::sin(t * 3 + n);
    out[1] = c < 0 ? 0.25 : (c == 0 ? 0.5 : 0.75);
    // Wraps t*90 + n*10 into [0, 360) with fmod, adding 360 when the remainder is negative, then
    // scales it to [0, 1).
    const double w = std::fmod(t * 90 + n * 10, 360);
    out[2] = (w < 0 ? w + 360 : w) / 360;
    out[3] = std::fmin(std::fmax(e[BEAT] * 1.5, 0.2), 1);
}

// per_frame must match the generator's grid: 41*41 = 1681 and 51*51 = 2601. A wrong count still
// runs but fails the checksum test.
const Formula formulas[] = {
    {"mesh_deform", "u=(x+1)/2+0.02*sin(t*3+r*10); v=(y+1)/2+0.02*cos(t*2+p*8);", GRID41, 1681,
     "u v", 1681.9308638, n_mesh_deform},
    {"mesh_colour",
     "red=0.5+0.5*sin(r*6-t*2); green=0.5+0.5*sin(p*3+t); blue=1-r*0.5; alpha=clip(1.5-r,0,1);",
     GRID41, 1681, "red green blue alpha", 3902.29336987, n_mesh_colour},
    {"vertex_wave",
     "x=x0*(1+0.05*sin(t+n0*0.01)); y=y0+0.1*sin(x0*4+t*3)*cos(z0*4+t*2); z=z0; u=u0+t*0.1; "
     "v=v0;",
     GRID51, 2601, "x y z u v", 2930.74841738, n_vertex_wave},
    {"particle_update",
     "red=1-age/3; green=0.5+0.5*sin(age*4+n); blue=beat; alpha=1-age/3; x=px0+sin(age+n)*age; "
     "y=py0+age*2; z=pz0+cos(age+n)*age; size=0.2+0.1*beat; life=3-age;",
     PARTICLES, 2000, "red green blue alpha x y z size life", 14180.9698429, n_particle_update},
    {"object_place", "tx=sin(t)*3; ty=0; tz=cos(t)*3; rx=t*30; ry=t*45; rz=0; sx=1; sy=1; sz=1;",
     OBJECTS, 20, "tx ty tz rx ry rz sx sy sz", 2010.85841891, n_object_place},
    {"shader_uniform", "v1=0.5+0.5*sin(t*4);", FRAME, 1, "v1", 0.0205378626684, n_shader_uniform},
    {"loop_for", "acc=0; for(i=0,below(i,10),i=i+1,acc=acc+i*x);", SCALAR_X, 1000, "acc", 22477.5, n_loop_for},
    {"nested_cond",
     "k=clip(t/4,0,1); red=if(below(k,0.5),pow(k*2,2.2),1-pow((1-k)*2,2.2)*0.5); "
     "green=select(sin(t*3+n),0.25,0.5,0.75); blue=clamp(t*90+n*10,0,360)/360; "
     "alpha=min(max(beat*1.5,0.2),1);",
     SCALAR_N, 1000, "red green blue alpha", 2272.8289459, n_nested_cond},
};

// The input names of a generator, in the order they are set.
std::vector<std::string> input_names(Generator g) {
    switch (g) {
    case GRID41: return {"x", "y", "r", "p"};
    case GRID51:
        return {"x0", "y0", "z0", "x", "y", "z", "r", "n", "n0", "u0", "v0", "u", "v"};
    case PARTICLES:
        return {"count", "px0", "py0", "pz0", "px", "py", "pz", "n", "r", "age"};
    case OBJECTS: return {"n"};
    case FRAME: return {};
    case SCALAR_X: return {"x"};
    case SCALAR_N: return {"n"};
    }
    // Reached only for a value outside the enum; such a generator has no inputs.
    return {};
}

// The inputs of row k, in input_names order.
std::vector<double> input_row(Generator g, int k) {
    switch (g) {
    case GRID41: {
        // Column k%41 and row k/41, in steps of 1/20 across [-1, 1]. For example k = 42 gives x =
        // y = -0.95. r and p are the point's polar radius and angle.
        double x = -1 + (k % 41) / 20.0, y = -1 + (k / 41) / 20.0;
        return {x, y, std::sqrt(x * x + y * y), std::atan2(y, x)};
    }
    case GRID51: {
        int i = k % 51, j = k / 51;
        double x0 = -1 + i / 25.0, z0 = -1 + j / 25.0, u0 = i / 50.0, v0 = j / 50.0;
        // A flat grid in the x-z plane with y at 0. n and n0 are both the row index, and u and v
        // repeat u0 and v0.
        return {x0, 0, z0, x0, 0, z0, std::sqrt(x0 * x0 + z0 * z0), double(k), double(k), u0, v0,
                u0, v0};
    }
    case PARTICLES: {
        // Multiples of k taken modulo small primes scatter the starting positions over about [-1,
        // 1]. age = 0.0015k mod 3, so row 1999 has age 2.9985.
        double px0 = ((37 * k) % 101) / 50.0 - 1, pz0 = ((53 * k) % 103) / 51.0 - 1;
        return {2000, px0, 0, pz0, px0, 0, pz0, double(k), ((71 * k) % 97) / 97.0,
                std::fmod(0.0015 * k, 3.0)};
    }
    case OBJECTS: return {double(k)};
    case FRAME: return {};
    case SCALAR_X: return {0.001 * k};
    case SCALAR_N: return {0.01 * k};
    }
    return {};
}

void engine_values(int frame, double (&v)[EXPR_ENGINE_VAR_COUNT]) {
    // t starts at 1.25 s, moves 1/60 s a frame and wraps every 600 frames; frame 60 gives t =
    // 2.25. The eight listed values fill the slots in T, TEND, BEAT order, with BEAT = 0.5 +
    // 0.5*sin(7t).
    double t = 1.25 + (frame % 600) / 60.0;
    double values[EXPR_ENGINE_VAR_COUNT] = {t, 10, 0.5 + 0.5 * std::sin(7 * t), 60, 640, 480,
                                            512, 512};
    for (int i = 0; i < EXPR_ENGINE_VAR_COUNT; ++i) v[i] = values[i];
}

// rows is flat: per_frame rows of in_names.size() values each. engine holds all 600 frames' engine
// values, computed once so the timed loop does none of that work. The slots point into
// holder.variables.
struct Workload {
    ExpressionHolder holder;
    std::vector<std::string> in_names, out_names;
    std::vector<double> rows;  // per_frame x inputs
    std::vector<double*> in_slots, out_slots;
    double engine[600][EXPR_ENGINE_VAR_COUNT];
};

// Compiles the formula and resolves every input and output name once.
bool workload_init(const Formula& f, Workload& w, std::string& error) {
    w.holder.text = f.text;
    // On failure the holder's code is put into the error, and the benchmark is skipped by run.
    if (expr_holder_compile(&w.holder, nullptr) != EXPR_OK) {
        error = "compile code " + std::to_string(w.holder.code);
        return false;
    }
    w.in_names = input_names(f.inputs);
    std::istringstream outs(f.outputs);
    for (std::string name; outs >> name;) w.out_names.push_back(name);
    for (int k = 0; k < f.per_frame; ++k) {
        std::vector<double> row = input_row(f.inputs, k);
        w.rows.insert(w.rows.end(), row.begin(), row.end());
    }
    for (int i = 0; i < 600; ++i) engine_values(i, w.engine[i]);
    // Frame 0's engine array is attached before any name is resolved.
    expr_holder_set_engine(&w.holder, w.engine[0]);
    for (const std::string& name : w.in_names) {
        // Each input gets a value before its slot is asked for. Outputs, by contrast, must already
        // exist after compiling, or init fails and names the missing output.
        valuelist_set(w.holder.variables, name.c_str(), 0.0);
        double* slot = nullptr;
        valuelist_slot(w.holder.variables, name.c_str(), &slot);
        w.in_slots.push_back(slot);
    }
    for (const std::string& name : w.out_names) {
        double* slot = nullptr;
        if (valuelist_slot(w.holder.variables, name.c_str(), &slot) != EXPR_OK) {
            error = "output " + name + " absent";
            return false;
        }
        w.out_slots.push_back(slot);
    }
    return true;
}

// One frame through the slots; returns the sum of all outputs.
double frame_slots(const Formula& f, Workload& w, int frame, int& code) {
    // Per frame only the engine array pointer changes; inputs go in and outputs come out through
    // the addresses resolved in workload_init.
    expr_holder_set_engine(&w.holder, w.engine[frame % 600]);
    const size_t n_in = w.in_slots.size(), n_out = w.out_slots.size();
    const double* row = w.rows.data();
    double* const* in = w.in_slots.data();
    double* const* out = w.out_slots.data();
    const ExpressionObject* e = w.holder.expression;
    double sum = 0.0, result;
    // row moves on by n_in values per evaluation. code gathers every expr_eval result with bitwise
    // OR, and run compares the total with EXPR_OK.
    for (int k = 0; k < f.per_frame; ++k, row += n_in) {
        for (size_t i = 0; i < n_in; ++i) *in[i] = row[i];
        code |= expr_eval(e, &result);
        for (size_t i = 0; i < n_out; ++i) sum += *out[i];
    }
    return sum;
}

// One frame by name: every engine variable, input and output looked up.
double frame_by_name(const Formula& f, Workload& w, int frame, int& code) {
    // Writes the engine values by name each frame, where the slots version only swaps a pointer.
    for (int i = 0; i < EXPR_ENGINE_VAR_COUNT; ++i)
        valuelist_set(w.holder.variables, expr_engine_var_names[i], w.engine[frame % 600][i]);
    const size_t n_in = w.in_names.size();
    const double* row = w.rows.data();
    double sum = 0.0, result, value = 0.0;
    for (int k = 0; k < f.per_frame; ++k, row += n_in) {
        for (size_t i = 0; i < n_in; ++i)
            valuelist_set(w.holder.variables, w.in_names[i].c_str(), row[i]);
        code |= expr_eval(w.holder.expression, &result);
        for (const std::string& name : w.out_names) {
            valuelist_get(w.holder.variables, name.c_str(), &value);
            sum += value;
        }
    }
    return sum;
}

// One frame of the C++ version, inputs and outputs through arrays.
double frame_native(const Formula& f, Workload& w, int frame, int&) {
    // out has room for 16 outputs; the most any formula has is 9.
    const double* e = w.engine[frame % 600];
    const size_t n_in = w.in_names.size(), n_out = w.out_names.size();
    const double* row = w.rows.data();
    double out[16], sum = 0.0;
    for (int k = 0; k < f.per_frame; ++k, row += n_in) {
        f.native(e, row, out);
        for (size_t i = 0; i < n_out; ++i) sum += out[i];
    }
    return sum;
}

using FrameFn = double (*)(const Formula&, Workload&, int, int&);

// Runs frame 0 once and checks it before timing. The timed loop then starts again from frame 0, so
// its first frame repeats the check.
void run(benchmark::State& state, const Formula& f, FrameFn frame_fn) {
    Workload w;
    std::string error;
    if (!workload_init(f, w, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    int code = 0;
    double sum = frame_fn(f, w, 0, code);
    // Relative tolerance 1e-9 plus 1e-12 absolute. For loop_for, 22477.5 allows a difference of
    // about 2.2e-5.
    if (code != EXPR_OK || std::fabs(sum - f.checksum) > 1e-9 * std::fabs(f.checksum) + 1e-12) {
        char msg[160];
        snprintf(msg, sizeof msg, "checksum %.12g, expected %.12g (code %d)", sum, f.checksum, code);
        state.SkipWithError(msg);
        return;
    }
    state.counters["checksum"] = sum;
    int frame = 0;
    for (auto _ : state) {
        double s = frame_fn(f, w, frame, code);
        benchmark::DoNotOptimize(s);
        ++frame;
    }
    // code keeps gathering over all timed frames, so one failed evaluation anywhere marks the
    // whole run.
    if (code != EXPR_OK) state.SkipWithError("evaluation failed during timing");
    // per_frame evaluations per iteration, taken as a rate and then inverted, gives seconds per
    // evaluation.
    state.counters["time_per_eval"] = benchmark::Counter(
        f.per_frame, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Registers three benchmarks per formula, named like "slots/mesh_deform": 8 formulas times 3 ways,
// 24 in all. f is captured by reference to an element of the static formulas array.
int register_all() {
    for (const Formula& f : formulas) {
        const struct {
            const char* kind;
            FrameFn fn;
        } kinds[] = {{"slots/", frame_slots}, {"by_name/", frame_by_name}, {"native/", frame_native}};
        for (const auto& k : kinds) {
            benchmark::RegisterBenchmark((std::string(k.kind) + f.name).c_str(),
                                         [&f, fn = k.fn](benchmark::State& s) { run(s, f, fn); });
        }
    }
    return 0;
}

// Initialising this namespace-scope constant calls register_all during static initialisation,
// before main, which takes the place of BENCHMARK macros for these runtime-named benchmarks.
const int registered = register_all();

}  // namespace
