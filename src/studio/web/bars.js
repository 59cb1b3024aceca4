// The bars: one DOM element per section in view (plus a margin), placed in
// the scrolled content. Sections out of view have no element, so a
// production of thousands of sections costs only what is on screen.

import { family_of } from "./families.js";
import { st, ROW_H } from "./model.js";

const MARGIN = 400;           // pixels drawn beyond each side of the view
const LABEL_MIN_PX = 24;      // the narrowest bar that shows its label
const pool = new Map();       // key -> bar element in the document

function bar_create(key) {
    const el = document.createElement("div");
    el.dataset.sectionKey = key;
    const label = document.createElement("span");
    label.className = "label";
    el.append(label);
    el._shown = {};
    return el;
}

// Sets only what changed since the element was last drawn.
function bar_update(el, s, x, y, w, h) {
    const shown = el._shown;
    const name = s.id ? `${s.type} ${s.id}` : s.type;
    // Too narrow a bar shows no text (its name is in its tooltip): laying out
    // thousands of unreadable labels would cost more than the bars.
    const label = w >= LABEL_MIN_PX ? name : "";
    const cls = `bar family-${family_of(s.type)}${s.enabled ? "" : " disabled"}` +
                `${st.selected === s.key ? " selected" : ""}${st.drag && st.drag.key === s.key ? " dragged" : ""}`;
    if (shown.x !== x || shown.y !== y || shown.w !== w || shown.h !== h) {
        el.style.cssText = `left:${x}px;top:${y}px;width:${w}px;height:${h}px;line-height:${h - 2}px`;
        Object.assign(shown, { x, y, w, h });
    }
    if (shown.cls !== cls) el.className = shown.cls = cls;
    if (shown.label !== label) el.firstChild.textContent = shown.label = label;
    if (shown.name !== name) el.title = shown.name = name;
}

// Draws the bars that fall in the view ({left, top, w, h}: the scrolled
// content's part on screen) and removes the others.
export function bars_render(space, view) {
    const px = st.px;
    const t0 = (view.left - MARGIN) / px;
    const t1 = (view.left + view.w + MARGIN) / px;
    const r0 = Math.max(0, Math.floor(view.top / ROW_H) - 2);
    const r1 = Math.min(st.rows.length - 1, Math.ceil((view.top + view.h) / ROW_H) + 2);
    const seen = new Set();
    const fresh = [];
    const place = (s, row, lane, lanes) => {
        seen.add(s.key);
        let el = pool.get(s.key);
        if (!el) {
            el = bar_create(s.key);
            pool.set(s.key, el);
            fresh.push(el);
        }
        const x = Math.round(s.start * px);
        const h = (ROW_H - 4) / lanes;
        bar_update(el, s, x, row * ROW_H + 2 + lane * h, Math.max(2, Math.round(s.end * px) - x), h);
    };
    const drag = st.drag;
    for (let row = r0; row <= r1; row++) {
        const index = st.rows[row];
        for (const s of index.overlapping(t0, t1)) {
            if (!drag || drag.key !== s.key) place(s, row, index.lane.get(s.key), index.lanes);
        }
    }
    // The dragged bar is drawn where the mouse has it, whatever is in view.
    if (drag) place({ ...st.sections.get(drag.key), ...drag }, st.row_of.get(drag.layer), 0, 1);
    if (fresh.length) space.append(...fresh);
    for (const [key, el] of pool) {
        if (!seen.has(key)) {
            el.remove();
            pool.delete(key);
        }
    }
}

// The section a bar element stands for, or null.
export function bar_section(el) {
    const bar = el && el.closest ? el.closest(".bar") : null;
    return bar ? st.sections.get(bar.dataset.sectionKey) || null : null;
}
