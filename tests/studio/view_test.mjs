// The page's pure view helpers, without a browser: snapping, the ruler's
// step, and the row index that decides which bars are drawn.

import assert from "node:assert/strict";
import { test } from "node:test";
import { RowIndex, ruler_step, snap_nearest, to_ms } from "../../src/studio/web/view.js";

test("an edge snaps to the nearest target within the tolerance only", () => {
    const targets = [0.25, 0.75, 1.25, 3];
    assert.equal(snap_nearest(targets, 0.7, 0.1), 0.75);
    assert.equal(snap_nearest(targets, 0.99, 0.1), null);
    assert.equal(snap_nearest(targets, 1.05, 0.3), 1.25);
    assert.equal(snap_nearest(targets, -0.1, 0.5), 0.25);
    assert.equal(snap_nearest(targets, 9, 10), 3);
    assert.equal(snap_nearest([], 1, 1), null);
});

test("ruler ticks are at least the asked distance apart, on round steps", () => {
    assert.equal(ruler_step(100, 64), 1);
    assert.equal(ruler_step(1000, 64), 0.1);
    assert.equal(ruler_step(10, 64), 10);
    assert.equal(ruler_step(0.001, 64), 600);
    assert.equal(to_ms(1.23456), 1.235);
});

test("the row index finds exactly the sections overlapping a time range", () => {
    const sections = [];
    for (let i = 0; i < 300; i++) {
        const start = (i * 37) % 500 / 2;
        sections.push({ key: `k${i}`, start, end: start + 1 + (i % 13) });
    }
    const index = new RowIndex(sections);
    for (const [t0, t1] of [[0, 10], [100, 100.5], [240, 300], [-5, 0], [30, 31]]) {
        const found = [...index.overlapping(t0, t1)].map((s) => s.key).sort();
        const want = sections.filter((s) => s.end > t0 && s.start < t1).map((s) => s.key).sort();
        assert.deepEqual(found, want, `${t0} to ${t1}`);
    }
});

test("overlapping sections of one layer take separate lanes, others share the first", () => {
    const index = new RowIndex([
        { key: "a", start: 0, end: 4 },
        { key: "b", start: 1, end: 2 },
        { key: "c", start: 2, end: 3 },
        { key: "d", start: 3.5, end: 5 },
        { key: "e", start: 4, end: 6 },
    ]);
    assert.deepEqual(["a", "b", "c", "d", "e"].map((k) => index.lane.get(k)), [0, 1, 1, 1, 0]);
    assert.equal(index.lanes, 2);
    assert.equal(new RowIndex([]).lanes, 1);
});
