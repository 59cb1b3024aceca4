// Editing with the mouse: drag a bar to move it in time and between layers,
// drag one of its edges to change its start or end. Edges snap to the
// engine's beats and to other bars' edges unless Shift is held. The edit is
// sent once, when the button is released.

import { st, ROW_H } from "./model.js";
import { bar_section } from "./bars.js";
import { snap_nearest, to_ms } from "./view.js";

const EDGE_PX = 7;        // how near a bar's end the mouse grabs the edge
const SNAP_PX = 8;        // how near a target an edge snaps
const MOVE_PX = 3;        // a press that moves less is a click
const MIN_DURATION = 0.01;

// Which part of a bar the mouse is on: "start", "end" or "move".
function grab_mode(el, client_x) {
    const r = el.getBoundingClientRect();
    const edge = Math.min(EDGE_PX, r.width / 4);
    if (client_x - r.left <= edge) return "start";
    if (r.right - client_x <= edge) return "end";
    return "move";
}

// Snap targets for one section: beats and the other sections' edges.
function targets_for(s) {
    const own = [s.start, s.end];
    const others = st.edges.filter((t) => {
        const i = own.indexOf(t);
        if (i < 0) return true;
        own.splice(i, 1);
        return false;
    });
    return others.concat(st.beats).sort((a, b) => a - b);
}

// hooks: render(), select(key), commit(key, changes) -> promise, snap_show(time or null)
export function drag_install(scroller, hooks) {
    let g = null;

    const content_xy = (e) => {
        const r = scroller.getBoundingClientRect();
        return [e.clientX - r.left + scroller.scrollLeft, e.clientY - r.top + scroller.scrollTop];
    };

    scroller.addEventListener("pointerdown", (e) => {
        if (e.button !== 0) return;
        const s = bar_section(e.target);
        if (!s) return;
        e.preventDefault();
        scroller.focus({ preventScroll: true });
        hooks.select(s.key);
        const [x, y] = content_xy(e);
        g = { key: s.key, mode: grab_mode(e.target.closest(".bar"), e.clientX), x0: x, y0: y, s, moved: false,
              targets: targets_for(s) };
        scroller.setPointerCapture(e.pointerId);
    });

    scroller.addEventListener("pointermove", (e) => {
        if (!g) {
            const s = bar_section(e.target);
            const mode = s ? grab_mode(e.target.closest(".bar"), e.clientX) : "";
            scroller.style.cursor = mode === "start" || mode === "end" ? "ew-resize" : mode ? "grab" : "";
            return;
        }
        const [x, y] = content_xy(e);
        if (!g.moved && Math.abs(x - g.x0) < MOVE_PX && Math.abs(y - g.y0) < MOVE_PX) return;
        g.moved = true;
        const { s } = g;
        const dt = (x - g.x0) / st.px;
        const tolerance = SNAP_PX / st.px;
        const snap = (t) => (e.shiftKey ? null : snap_nearest(g.targets, t, tolerance));
        let start = s.start, end = s.end, layer = s.layer, snapped = null;
        if (g.mode === "move" && Math.abs(x - g.x0) < MOVE_PX) {
            // Straight up or down: another layer, the same times.
            const row = Math.max(0, Math.min(st.layers.length - 1, Math.floor(y / ROW_H)));
            layer = st.layers[row];
        } else if (g.mode === "move") {
            start += dt;
            end += dt;
            const a = snap(start), b = snap(end);
            if (a !== null && (b === null || Math.abs(a - start) <= Math.abs(b - end))) {
                end += a - start;
                start = snapped = a;
            } else if (b !== null) {
                start += b - end;
                end = snapped = b;
            }
            if (start < 0) {
                end -= start;
                start = 0;
            }
            const row = Math.max(0, Math.min(st.layers.length - 1, Math.floor(y / ROW_H)));
            layer = st.layers[row];
        } else if (g.mode === "start") {
            start = snapped = snap(s.start + dt);
            if (start === null) start = s.start + dt;
            start = Math.max(0, Math.min(start, s.end - MIN_DURATION));
        } else {
            end = snapped = snap(s.end + dt);
            if (end === null) end = s.end + dt;
            end = Math.max(end, s.start + MIN_DURATION);
        }
        st.drag = { key: s.key, start, end, layer };
        hooks.snap_show(snapped);
        hooks.render();
    });

    const finish = async (e, keep) => {
        if (!g) return;
        const done = g;
        g = null;
        if (scroller.hasPointerCapture(e.pointerId)) scroller.releasePointerCapture(e.pointerId);
        hooks.snap_show(null);
        const d = st.drag;
        const changes = {};
        if (keep && done.moved && d) {
            if (to_ms(d.start) !== to_ms(done.s.start)) changes.start = to_ms(d.start);
            if (to_ms(d.end) !== to_ms(done.s.end)) changes.end = to_ms(d.end);
            if (d.layer !== done.s.layer) changes.layer = d.layer;
        }
        // The dragged bar stays where it was dropped until the studio answers.
        if (Object.keys(changes).length) await hooks.commit(done.key, changes);
        st.drag = null;
        hooks.render();
    };
    scroller.addEventListener("pointerup", (e) => finish(e, true));
    scroller.addEventListener("pointercancel", (e) => finish(e, false));
    scroller.addEventListener("lostpointercapture", (e) => finish(e, true));
    window.addEventListener("keydown", (e) => {
        if (e.key === "Escape" && g) {
            g.moved = false;
            st.drag = null;
            hooks.snap_show(null);
            hooks.render();
        }
    });
}
