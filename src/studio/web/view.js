// Pure helpers of the timeline view: the ruler's tick step, snapping, and the
// index that finds the sections of one row within a time range. No DOM here.

const STEPS = [0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600];

// The smallest tick step (seconds) that keeps ticks at least min_px apart.
export function ruler_step(px_per_sec, min_px) {
    for (const s of STEPS) if (s * px_per_sec >= min_px) return s;
    return STEPS[STEPS.length - 1];
}

// Seconds as the ruler and the clock print them, with as many decimals as the
// step needs.
export function format_seconds(t, step) {
    const decimals = step === undefined ? 2 : step >= 1 ? 0 : step >= 0.1 ? 1 : 2;
    return t.toFixed(decimals);
}

// Index of the first element of a sorted array that is >= value.
export function lower_bound(sorted, value, key = (x) => x) {
    let lo = 0, hi = sorted.length;
    while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (key(sorted[mid]) < value) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

// The snap target nearest to t within tolerance (seconds), from sorted
// targets; null when none is close enough.
export function snap_nearest(sorted, t, tolerance) {
    const i = lower_bound(sorted, t);
    let best = null;
    for (const j of [i - 1, i]) {
        if (j < 0 || j >= sorted.length) continue;
        const d = Math.abs(sorted[j] - t);
        if (d <= tolerance && (best === null || d < Math.abs(best - t))) best = sorted[j];
    }
    return best;
}

// One row's sections sorted by start, with the longest duration, so that the
// sections overlapping [t0, t1) are found without looking at the others.
// Sections of one layer that overlap in time share the row in lanes: each
// takes the first lane free at its start.
export class RowIndex {
    constructor(sections) {
        this.sections = sections.slice().sort((a, b) => a.start - b.start);
        this.longest = 0;
        this.lane = new Map();  // key -> lane
        const lane_ends = [];
        for (const s of this.sections) {
            this.longest = Math.max(this.longest, s.end - s.start);
            let lane = lane_ends.findIndex((end) => end <= s.start);
            if (lane < 0) lane = lane_ends.push(0) - 1;
            lane_ends[lane] = s.end;
            this.lane.set(s.key, lane);
        }
        this.lanes = Math.max(1, lane_ends.length);
    }

    *overlapping(t0, t1) {
        const list = this.sections;
        for (let i = lower_bound(list, t0 - this.longest, (s) => s.start); i < list.length; i++) {
            const s = list[i];
            if (s.start >= t1) break;
            if (s.end > t0) yield s;
        }
    }
}

// Seconds rounded to the millisecond, the precision edits are written with.
export const to_ms = (t) => Math.round(t * 1000) / 1000;
