// Vantor Studio's page: the production's sections on a timeline, the music's
// waveform and beats, the engine's playhead, and editing with the mouse. The
// script files stay the source of truth: every edit goes to the studio, which
// writes it into the section's own lines and passes it to the engine.

import { api_get, api_post } from "./api.js";
import { FAMILIES } from "./families.js";
import { st, timeline_set, section_replace, px_max, ROW_H, LABEL_W } from "./model.js";
import { bars_render } from "./bars.js";
import { ruler_draw, wave_draw } from "./strip.js";
import { drag_install } from "./drag.js";
import { format_seconds, to_ms } from "./view.js";

const POLL_MS = 80;            // engine state polling: more than 10 times a second
const WAVE_POINTS = 8000;
const $ = (id) => document.getElementById(id);
const scroller = $("scroller"), space = $("space"), playhead = $("playhead");

// ---- drawing -------------------------------------------------------------

let frame_asked = false;
function render_soon() {
    if (frame_asked) return;
    frame_asked = true;
    requestAnimationFrame(render);
}

let drawn = false;
function render() {
    frame_asked = false;
    const began = performance.now();
    // Every size and position is read before anything is written, so that
    // the browser lays the page out once, after this.
    const ruler = $("ruler"), wave = $("wave");
    const view = { left: scroller.scrollLeft, top: scroller.scrollTop, w: scroller.clientWidth,
                   h: scroller.clientHeight, ruler: [ruler.clientWidth, ruler.clientHeight],
                   wave: [wave.clientWidth, wave.clientHeight] };
    space_size(view.w);
    bars_render(space, view);
    ruler_draw(ruler, view.left, ...view.ruler);
    wave_draw(wave, view.left, ...view.wave);
    labels_render(view.top);
    playhead_place(view);
    inspector_fill();
    // For benchmarks: when the first timeline was drawn, and what it cost.
    if (!drawn && st.sections.size) {
        drawn = true;
        performance.measure("vantor-first-draw", { start: began });
    }
}

let labels_shown = "";
function labels_render(top) {
    const inner = $("labels-inner");
    const text = st.layers.join(",");
    if (labels_shown !== text) {
        labels_shown = text;
        inner.replaceChildren(...st.layers.map((layer, i) => {
            const el = document.createElement("div");
            el.className = "row-label";
            el.textContent = i === st.layers.length - 1 ? `layer ${layer} (new)` : `layer ${layer}`;
            return el;
        }));
        inner.style.height = st.layers.length * ROW_H + "px";
    }
    inner.style.transform = `translateY(${-top}px)`;
}

function playhead_place(view = { left: scroller.scrollLeft, w: scroller.clientWidth }) {
    const x = st.engine.time * st.px - view.left;
    playhead.style.transform = `translateX(${LABEL_W + x}px)`;
    playhead.hidden = x < 0 || x > view.w;
    $("clock").textContent = format_seconds(st.engine.time) + " s";
}

// The scrolled content: the whole timeline at the current zoom, and half a
// view more so that the end can be scrolled to the middle.
let space_shown = "";
function space_size(view_w) {
    const w = Math.ceil(st.extent * st.px + view_w / 2), h = st.layers.length * ROW_H;
    if (space_shown === `${w} ${h}`) return;
    space_shown = `${w} ${h}`;
    space.style.width = w + "px";
    space.style.height = h + "px";
}

// ---- zoom and scroll -----------------------------------------------------

function px_fit() {
    return Math.max(1e-3, (scroller.clientWidth - 24) / st.extent);
}

// Zooms to px pixels a second, keeping the time under view x in place.
function zoom_to(px, view_x) {
    const t = (scroller.scrollLeft + view_x) / st.px;
    st.px = Math.min(px_max(), Math.max(px_fit() / 4, px));
    space_size(scroller.clientWidth);
    scroller.scrollLeft = t * st.px - view_x;
    render_soon();
}

function fit_all() {
    st.px = px_fit();
    scroller.scrollLeft = 0;
    render_soon();
}

// Wheel: zoom; Shift+wheel: scroll in time; Alt+wheel: scroll the rows.
function wheel(e) {
    if (e.altKey) {
        e.preventDefault();
        scroller.scrollTop += e.deltaY;
    } else if (e.ctrlKey || (!e.shiftKey && Math.abs(e.deltaY) > Math.abs(e.deltaX))) {
        e.preventDefault();
        const r = scroller.getBoundingClientRect();
        zoom_to(st.px * Math.exp(-e.deltaY * (e.deltaMode ? 0.05 : 0.0015)), e.clientX - r.left);
    } else if (e.shiftKey && e.deltaX === 0) {
        e.preventDefault();
        scroller.scrollLeft += e.deltaY;
    }
}

// ---- the studio's data ---------------------------------------------------

let timeline_reading = false;
async function timeline_read() {
    if (timeline_reading) return;
    timeline_reading = true;
    const first = st.revision < 0;
    const res = await api_get("timeline");
    timeline_reading = false;
    if (!res.ok) {
        message_show(`Cannot read the timeline: ${error_text(res)}`);
        setTimeout(timeline_read, 1000);
        return;
    }
    const music_key = () => (st.music ? JSON.stringify(st.music) : "");
    const music_before = music_key();
    timeline_set(res.data);
    if (first) fit_all();
    if (music_key() !== music_before) music_read();
    render_soon();
}

// Reads a music-derived resource, which the studio answers with 503 while it
// is still decoding or analysing the music; null when it has none.
async function music_get(path, generation) {
    for (;;) {
        const res = await api_get(path);
        if (generation !== music_generation) return null;
        if (res.ok) return res.data;
        if (res.status !== 503) return null;
        await new Promise((r) => setTimeout(r, 500));
    }
}

let music_generation = 0;
async function music_read() {
    const generation = ++music_generation;
    st.peaks = null;
    st.beats = [];
    if (!st.music || st.music.error || !st.music.duration) return;
    const wave = await music_get(`waveform?points=${WAVE_POINTS}`, generation);
    if (wave) {
        st.peaks = wave.peaks;
        st.wave_duration = wave.duration;
        render_soon();
    }
    const beats = await music_get("beats", generation);
    if (beats) st.beats = beats.beats.slice().sort((a, b) => a - b);
    render_soon();
}

// Answers about the engine's state arrive out of order (a poll asked before
// a command can answer after it): each request takes a number, and an answer
// older than the one shown is dropped.
let state_asked = 0, state_shown = 0;

async function state_poll() {
    const asked = ++state_asked;
    const res = await api_get("state");
    if (res.ok) {
        engine_state_set(res.data, asked);
    } else if (res.status === 0) {
        $("engine-state").textContent = "studio unreachable";
    }
    setTimeout(state_poll, POLL_MS);
}

function engine_state_set(s, asked) {
    if (!s || typeof s.time !== "number" || asked < state_shown) return;
    state_shown = asked;
    const before = st.engine;
    st.engine = s;
    $("engine-state").textContent = s.state;
    $("fps").textContent = s.fps ? `${s.fps.toFixed(0)} fps` : "";
    $("play").textContent = s.state === "playing" ? "Pause" : "Play";
    $("banner").hidden = s.state !== "exited";
    document.body.classList.toggle("exited", s.state === "exited");
    if (s.revision !== undefined && s.revision !== st.revision && !st.drag) timeline_read();
    if (s.state === "playing" && $("follow").checked && s.time !== before.time) follow();
    playhead_place();
}

// While playing, the view pages along so the playhead stays in it.
function follow() {
    const x = st.engine.time * st.px - scroller.scrollLeft;
    if (x < 0 || x > scroller.clientWidth - 20) {
        scroller.scrollLeft = Math.max(0, st.engine.time * st.px - 40);
    }
}

function error_text(res) {
    return (res.data && res.data.error) || `HTTP ${res.status}`;
}

let message_timer = 0;
function message_show(text) {
    const el = $("message");
    el.textContent = text;
    el.hidden = false;
    clearTimeout(message_timer);
    message_timer = setTimeout(() => (el.hidden = true), 5000);
}

// ---- commands ------------------------------------------------------------

async function command(path, body) {
    const asked = ++state_asked;
    const res = await api_post(path, body);
    if (res.ok) engine_state_set(res.data, asked);
    else message_show(`${path}: ${error_text(res)}`);
}

// Play or pause: the opposite of what the last press asked for while its
// answer is still on the way, so that quick presses alternate.
let toggles_pending = 0, toggle_wanted = false;
async function play_toggle() {
    const playing = toggles_pending ? toggle_wanted : st.engine.state === "playing";
    toggle_wanted = !playing;
    toggles_pending++;
    await command(playing ? "pause" : "play");
    toggles_pending--;
}

async function edit(key, changes) {
    const res = await api_post("edit", { key, ...changes });
    if (res.ok) {
        if (res.data.section) section_replace(res.data.section);
        st.revision = res.data.revision;
    } else {
        message_show(`The edit was refused: ${error_text(res)}`);
    }
    render_soon();
    return res.ok;
}

async function history(verb) {
    const res = await api_post(verb);
    if (res.ok) timeline_read();
    else message_show(res.status === 409 ? `Nothing to ${verb}.` : `${verb}: ${error_text(res)}`);
}

// Clicking the ruler seeks; dragging along it scrubs, one seek at a time.
function ruler_install(ruler) {
    let held = false, busy = false, wanted = null;
    const seek = async (e) => {
        wanted = to_ms(Math.max(0, (scroller.scrollLeft + e.offsetX) / st.px));
        if (busy) return;
        busy = true;
        while (wanted !== null) {
            const time = wanted;
            wanted = null;
            await command("seek", { time });
        }
        busy = false;
    };
    ruler.addEventListener("pointerdown", (e) => {
        if (e.button !== 0) return;
        if (document.activeElement) document.activeElement.blur();
        held = true;
        ruler.setPointerCapture(e.pointerId);
        seek(e);
    });
    ruler.addEventListener("pointermove", (e) => held && seek(e));
    ruler.addEventListener("pointerup", () => (held = false));
    ruler.addEventListener("lostpointercapture", () => (held = false));
}

// ---- the inspector -------------------------------------------------------

function select(key) {
    st.selected = key;
    render_soon();
}

let inspected = "";
function inspector_fill() {
    let s = st.selected !== null ? st.sections.get(st.selected) : null;
    // While its bar is dragged, the section shows where it would go.
    if (s && st.drag && st.drag.key === s.key) s = { ...s, ...st.drag, start: to_ms(st.drag.start), end: to_ms(st.drag.end) };
    $("section-form").hidden = !s;
    document.querySelector("#inspector .empty").hidden = !!s;
    if (!s) return;
    const shown = JSON.stringify(s);
    if (shown === inspected) return;
    inspected = shown;
    $("insp-title").textContent = s.id ? `${s.type} ${s.id}` : s.type;
    $("insp-file").textContent = `${s.file}, line ${s.line}`;
    for (const field of ["start", "end", "layer"]) {
        const input = $(`insp-${field}`);
        if (document.activeElement !== input) input.value = s[field];
    }
    $("insp-enabled").checked = !!s.enabled;
}

function inspector_install() {
    const current = () => st.sections.get(st.selected);
    $("insp-enabled").addEventListener("change", (e) => {
        // Space plays and pauses again at once, rather than toggling the box.
        e.target.blur();
        if (current()) edit(st.selected, { enabled: e.target.checked });
    });
    for (const field of ["start", "end", "layer"]) {
        $(`insp-${field}`).addEventListener("change", (e) => {
            const v = Number(e.target.value);
            if (!current() || e.target.value === "" || !Number.isFinite(v)) return;
            edit(st.selected, { [field]: field === "layer" ? Math.round(v) : to_ms(v) });
        });
    }
    $("section-form").addEventListener("submit", (e) => e.preventDefault());
}

// ---- start ---------------------------------------------------------------

function keys(e) {
    if (e.target.matches && e.target.matches("input, textarea, select")) return;
    const ctrl = e.ctrlKey || e.metaKey;
    if (e.key === " " && !ctrl) {
        e.preventDefault();
        play_toggle();
    } else if (ctrl && (e.key === "z" || e.key === "Z")) {
        e.preventDefault();
        history(e.shiftKey ? "redo" : "undo");
    } else if (ctrl && (e.key === "y" || e.key === "Y")) {
        e.preventDefault();
        history("redo");
    } else if ((e.key === "f" || e.key === "F") && !ctrl) {
        fit_all();
    } else if (e.key === "Home" && !ctrl) {
        command("restart");
    }
}

function legend_fill() {
    $("legend").replaceChildren(...FAMILIES.map((f) => {
        const el = document.createElement("span");
        el.className = `swatch family-${f.name}`;
        el.textContent = f.label;
        return el;
    }));
}

function start() {
    document.documentElement.style.setProperty("--label-w", LABEL_W + "px");
    document.documentElement.style.setProperty("--row-h", ROW_H + "px");
    legend_fill();
    $("play").addEventListener("click", play_toggle);
    $("restart").addEventListener("click", () => command("restart"));
    $("undo").addEventListener("click", () => history("undo"));
    $("redo").addEventListener("click", () => history("redo"));
    $("fit").addEventListener("click", fit_all);
    $("engine-restart").addEventListener("click", () => command("engine/restart"));
    ruler_install($("ruler"));
    $("timeline").addEventListener("wheel", wheel, { passive: false });
    scroller.addEventListener("scroll", render_soon, { passive: true });
    window.addEventListener("resize", render_soon);
    window.addEventListener("keydown", keys);
    drag_install(scroller, {
        render: render_soon,
        select,
        commit: edit,
        snap_show: (t) => {
            const line = $("snap-line");
            line.hidden = t === null;
            if (t !== null) line.style.transform = `translateX(${LABEL_W + t * st.px - scroller.scrollLeft}px)`;
        },
    });
    inspector_install();
    timeline_read();
    state_poll();
}

start();
