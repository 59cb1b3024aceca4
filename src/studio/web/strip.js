// The strip above the rows: a ruler in seconds, then the music's waveform
// with the engine's beats, both drawn for the part of the timeline in view.

import { st } from "./model.js";
import { ruler_step, format_seconds, lower_bound } from "./view.js";

// Sizes a canvas to its box (w x h CSS pixels) in device pixels; returns its
// 2D context scaled to CSS pixels.
function canvas_fit(canvas, w, h) {
    const ratio = window.devicePixelRatio || 1;
    if (canvas.width !== Math.round(w * ratio) || canvas.height !== Math.round(h * ratio)) {
        canvas.width = Math.round(w * ratio);
        canvas.height = Math.round(h * ratio);
    }
    const g = canvas.getContext("2d");
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    g.clearRect(0, 0, w, h);
    return g;
}

// Shades what lies outside the demo's played window.
function outside_shade(g, left, w, h) {
    g.fillStyle = "rgba(0, 0, 0, 0.35)";
    const a = st.demo_start * st.px - left;
    if (a > 0) g.fillRect(0, 0, Math.min(a, w), h);
    if (st.demo_end) {
        const b = st.demo_end * st.px - left;
        if (b < w) g.fillRect(Math.max(b, 0), 0, w - Math.max(b, 0), h);
    }
}

// The canvas is w x h CSS pixels; left is the scrolled content's first pixel.
export function ruler_draw(canvas, left, w, h) {
    const g = canvas_fit(canvas, w, h);
    const px = st.px;
    const step = ruler_step(px, 64);
    g.font = "11px sans-serif";
    g.textBaseline = "top";
    g.strokeStyle = "#8a93a6";
    g.fillStyle = "#d8dce6";
    g.beginPath();
    const first = Math.floor(left / px / step);
    for (let i = first; i * step * px - left < w; i++) {
        const t = i * step, x = Math.round(t * px - left) + 0.5;
        g.moveTo(x, h - 10);
        g.lineTo(x, h);
        g.fillText(format_seconds(t, step), x + 3, 3);
        const xm = Math.round((t + step / 2) * px - left) + 0.5;
        g.moveTo(xm, h - 4);
        g.lineTo(xm, h);
    }
    g.stroke();
    outside_shade(g, left, w, h);
}

export function wave_draw(canvas, left, w, h) {
    const g = canvas_fit(canvas, w, h);
    const px = st.px;
    const mid = h / 2;
    const peaks = st.peaks;
    if (peaks && peaks.length && st.wave_duration > 0) {
        // The music starts with its sound section: peaks cover that start
        // to start + duration of demo time.
        const per_sec = peaks.length / st.wave_duration, from = st.music.start || 0;
        g.fillStyle = "#4c6a8c";
        for (let x = 0; x < w; x++) {
            const a = Math.floor(((left + x) / px - from) * per_sec);
            const b = Math.max(a + 1, Math.floor(((left + x + 1) / px - from) * per_sec));
            if (b <= 0 || a >= peaks.length) continue;
            let lo = 1, hi = -1;
            for (let i = Math.max(a, 0); i < Math.min(b, peaks.length); i++) {
                lo = Math.min(lo, peaks[i][0]);
                hi = Math.max(hi, peaks[i][1]);
            }
            if (hi < lo) continue;
            const y0 = mid - hi * mid, y1 = mid - lo * mid;
            g.fillRect(x, y0, 1, Math.max(1, y1 - y0));
        }
    } else {
        g.fillStyle = "#6b7280";
        g.font = "11px sans-serif";
        const why = !st.music ? "no music" : st.music.error ? `the music cannot be read: ${st.music.error}` : "reading the music...";
        g.fillText(why, 6, mid + 4);
    }
    // Beat markers: where the engine's detector sees a beat.
    g.fillStyle = "rgba(244, 183, 62, 0.6)";
    const t0 = left / px, t1 = (left + w) / px;
    for (let i = lower_bound(st.beats, t0); i < st.beats.length && st.beats[i] <= t1; i++) {
        const x = Math.round(st.beats[i] * px - left);
        g.fillRect(x, 0, 1, h);
        g.fillRect(x - 2, 0, 5, 4);
    }
    outside_shade(g, left, w, h);
}
