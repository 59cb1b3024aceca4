// What the page knows of the production: the last timeline read from the
// studio, arranged in rows, the beats, the waveform and the engine's state.

import { RowIndex } from "./view.js";

export const ROW_H = 26;        // pixels per layer row
export const LABEL_W = 72;      // pixels of the layer labels' column
export const MAX_WIDTH = 8e6;   // pixels: the widest the scrolled content may get

export const st = {
    revision: -1,
    demo_start: 0,
    demo_end: null,
    music: null,
    sections: new Map(),  // key -> section as the API gives it
    layers: [],           // the rows, top to bottom: each layer in use, then one more
    row_of: new Map(),    // layer -> row number
    rows: [],             // RowIndex per row
    edges: [],            // every section start and end, sorted, for snapping
    extent: 10,           // seconds shown by "fit all"
    px: 40,               // pixels per second
    beats: [],
    peaks: null,
    wave_duration: 0,
    engine: { time: 0, state: "starting", fps: 0, revision: -1 },
    selected: null,       // key of the selected section
    drag: null,           // {key, start, end, layer} while a bar is dragged
};

export function timeline_set(data) {
    st.revision = data.revision;
    st.demo_start = data.demo_start || 0;
    st.demo_end = data.demo_end === undefined ? null : data.demo_end;
    st.music = data.music || null;
    st.sections = new Map();
    for (const s of data.sections) st.sections.set(s.key, s);
    rows_build();
    let extent = Math.max(st.demo_end || 0, st.music ? (st.music.start || 0) + (st.music.duration || 0) : 0, 1);
    for (const s of data.sections) extent = Math.max(extent, s.end);
    st.extent = extent;
    if (st.selected !== null && !st.sections.has(st.selected)) st.selected = null;
}

// One row per layer in use, in drawing order (lowest layer on top), and an
// empty row under them so that a bar can be dragged onto a new layer.
export function rows_build() {
    const by_layer = new Map();
    for (const s of st.sections.values()) {
        if (!by_layer.has(s.layer)) by_layer.set(s.layer, []);
        by_layer.get(s.layer).push(s);
    }
    const layers = [...by_layer.keys()].sort((a, b) => a - b);
    layers.push(layers.length ? layers[layers.length - 1] + 1 : 0);
    st.layers = layers;
    st.row_of = new Map(layers.map((l, i) => [l, i]));
    st.rows = layers.map((l) => new RowIndex(by_layer.get(l) || []));
    const edges = [];
    for (const s of st.sections.values()) edges.push(s.start, s.end);
    st.edges = edges.sort((a, b) => a - b);
}

// Replaces one section after an edit answered by the studio.
export function section_replace(section) {
    st.sections.set(section.key, section);
    rows_build();
    st.extent = Math.max(st.extent, section.end);
}

// The widest zoom: 4000 pixels a second, or less when that would make the
// scrolled content wider than the browser can lay out.
export const px_max = () => Math.min(4000, MAX_WIDTH / Math.max(st.extent, 1));
