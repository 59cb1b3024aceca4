// Vantor Studio in a real headless Chromium, against vantor-studio and the
// engine, on a small production this test writes: a click track (so the
// beats are known), a black ground and a red "flash" picture on two layers,
// and a section without id. The engine records its frames, so what it draws
// after an edit can be read back.
//
// Usage: node studio_test.mjs SOURCE_DIR STUDIO

import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { test, after, before } from "node:test";
import { LOADING_SECTION, browser_launch, call, click_track, production_start, studio_start, tga_middle,
         tga_write, until } from "./studio_util.mjs";

const [source, studio_path] = process.argv.slice(2);
const BEAT = 0.5;
const CLICKS = Array.from({ length: 24 }, (_, i) => 0.25 + BEAT * i);

const MAIN = "debug 1\ndemo_end 0\nrecord 1\nrecord_fps 100\ngl_width 64\ngl_height 48\nsound 1\n\n" + LOADING_SECTION +
             "[sound]\nstart 0\nend 100\nstring clicks.wav\n";
// Comments, blank lines and the order must survive every edit.
const SCENES = "; the pictures the studio moves\n\n[background]\nid ground\nstart 0\nend 100\nlayer 1\n" +
               "string black.tga\n\n[background]\nid flash\nstart 2.25\nend 3.25\nlayer 2\nstring red.tga\n\n" +
               "; no id on this one\n[background]\nstart 6\nend 8\nlayer 2\nstring black.tga\n";

// Every section of the two scripts: header line, type, id, times, layer.
const EXPECTED = [
    { file: "main.dsq", line: 9, type: "loading", id: "", start: 100, end: 101, layer: 0 },
    { file: "main.dsq", line: 21, type: "sound", id: "", start: 0, end: 100, layer: 0 },
    { file: "scenes.dsq", line: 3, type: "background", id: "ground", start: 0, end: 100, layer: 1 },
    { file: "scenes.dsq", line: 10, type: "background", id: "flash", start: 2.25, end: 3.25, layer: 2 },
    { file: "scenes.dsq", line: 18, type: "background", id: "", start: 6, end: 8, layer: 2 },
];

const work = fs.mkdtempSync(path.join(os.tmpdir(), "vantor-studio-"));
const prod = path.join(work, "prod");
let studio, browser, page;
let frames_taken = 0;

// The middle pixel of the frame the engine draws at time t. The engine
// records only while playing, into a folder that exists only while the test
// waits for a frame: pause at t, make the folder, play, take the first frame.
async function engine_pixel(t) {
    await engine_at(t);
    const video = path.join(prod, "video");
    fs.mkdirSync(video);
    assert.equal((await call(studio, "POST", "play")).status, 200);
    // The lowest frame is whole once a second one has been started.
    const name = await until("a recorded frame", () => {
        const names = fs.readdirSync(video).filter((n) => n.endsWith(".tga")).sort();
        return names.length >= 2 && names[0];
    });
    assert.equal((await call(studio, "POST", "pause")).status, 200);
    const bytes = fs.readFileSync(path.join(video, name));
    video_remove();
    return tga_middle(bytes);
}

// Takes the recording folder away (renamed first: the engine may still be
// writing into it) so that the engine records nothing.
function video_remove() {
    const old = path.join(prod, `video-taken-${frames_taken++}`);
    fs.renameSync(path.join(prod, "video"), old);
    fs.rmSync(old, { recursive: true, force: true });
}

const is_red = ([r, g, b]) => r > 200 && g < 60 && b < 60;
const is_black = ([r, g, b]) => r < 40 && g < 40 && b < 40;

// Pauses the engine at time t.
async function engine_at(t) {
    assert.equal((await call(studio, "POST", "pause")).status, 200);
    assert.equal((await call(studio, "POST", "seek", { time: t })).status, 200);
    await until(`the engine paused at ${t}`, async () => {
        const s = (await call(studio, "GET", "state")).data;
        return s.state === "paused" && Math.abs(s.time - t) < 1e-3;
    });
}

async function timeline() {
    return (await call(studio, "GET", "timeline")).data;
}

const bar_of = (key) => page.locator(`[data-section-key="${key}"]`);

// Where a bar starts, in pixels from the ground's (time 0), whatever the
// view's scrolling.
async function bar_x(key) {
    const ground = (await timeline()).sections.find((s) => s.id === "ground");
    return (await bar_of(key).boundingBox()).x - (await bar_of(ground.key).boundingBox()).x;
}

before(async () => {
    production_start(prod, source);
    tga_write(path.join(prod, "red.tga"), 8, 8, [255, 0, 0]);
    click_track(path.join(prod, "clicks.wav"), 12, CLICKS);
    fs.writeFileSync(path.join(prod, "main.dsq"), MAIN);
    fs.writeFileSync(path.join(prod, "scenes.dsq"), SCENES);
    // A file where the engine would make its recording folder: it records
    // nothing until engine_pixel puts a folder there.
    fs.writeFileSync(path.join(prod, "video"), "");
    studio = await studio_start(studio_path, prod);
    browser = await browser_launch();
    page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
    page.on("pageerror", (e) => console.log(`page error: ${e.message}`));
    page.on("console", (m) => m.type() === "error" && console.log(`page console: ${m.text()}`));
    await until("the engine running", async () => ["playing", "paused"].includes((await call(studio, "GET", "state")).data.state), 180000);
    // Paused at the start, so that the page opens on the whole timeline.
    await engine_at(0);
    fs.rmSync(path.join(prod, "video"));
    await page.goto(studio.url);
});

after(async () => {
    if (browser) await browser.close();
    if (studio) await studio.stop();
    fs.rmSync(work, { recursive: true, force: true });
});

test("a request without the token, or for another host, is refused", async () => {
    const bare = await fetch(`${studio.base}/api/timeline`);
    assert.equal(bare.status, 403);
    assert.ok((await bare.json()).error);
    const wrong = await fetch(`${studio.base}/api/state`, { headers: { "X-Vantor-Token": studio.token + "x" } });
    assert.equal(wrong.status, 403);
    const port = new URL(studio.base).port;
    const rebound = await new Promise((resolve, reject) => {
        http.get({ host: "127.0.0.1", port, path: "/api/state",
                   headers: { Host: `attacker.example:${port}`, "X-Vantor-Token": studio.token } },
                 (res) => resolve(res.statusCode)).on("error", reject);
    });
    assert.equal(rebound, 403);
    assert.equal((await call(studio, "GET", "state")).status, 200);
});

test("the bars match the scripts", async () => {
    const data = await timeline();
    await until("a bar for every section", async () => (await page.locator("[data-section-key]").count()) === EXPECTED.length);
    assert.equal(data.sections.length, EXPECTED.length);
    const boxes = [];
    for (const want of EXPECTED) {
        const s = data.sections.find((x) => x.file.endsWith(want.file) && x.line === want.line);
        assert.ok(s, `a section at ${want.file} line ${want.line}`);
        for (const field of ["type", "id", "start", "end", "layer"]) assert.equal(s[field], want[field], `${field} of ${want.file}:${want.line}`);
        const bar = bar_of(s.key);
        assert.equal(await bar.count(), 1, `one bar for ${s.key}`);
        // The label (its tooltip: narrow bars show no text).
        assert.equal(await bar.getAttribute("title"), want.id ? `${want.type} ${want.id}` : want.type);
        boxes.push({ want, box: await bar.boundingBox() });
    }
    // Positions proportional to times, one row per layer.
    const [a, b] = [boxes[2], boxes[0]];
    const px = (b.box.x - a.box.x) / (b.want.start - a.want.start);
    assert.ok(px > 0);
    for (const { want, box } of boxes) {
        assert.ok(Math.abs(box.x - (a.box.x + (want.start - a.want.start) * px)) <= 2, `left of ${want.line}`);
        assert.ok(Math.abs(box.width - (want.end - want.start) * px) <= 2, `width of ${want.line}`);
    }
    const top = (layer) => boxes.filter((x) => x.want.layer === layer).map((x) => x.box.y);
    assert.deepEqual(new Set(top(2)).size, 1);
    assert.ok(top(0)[0] < top(1)[0] && top(1)[0] < top(2)[0]);
});

test("dragging a bar one beat later moves its lines and what the engine draws; undo restores the file", async () => {
    const scenes = path.join(prod, "scenes.dsq");
    const original = fs.readFileSync(scenes);
    const beats = await until("the beats", async () => {
        const r = await call(studio, "GET", "beats");
        return r.status === 200 && r.data.beats.length > 10 && r.data.beats;
    });
    // Zoom in around the flash until a beat is wide enough to aim at.
    const flash = (await timeline()).sections.find((s) => s.id === "flash");
    const bar = bar_of(flash.key);
    for (let i = 0; i < 40 && (await bar.boundingBox()).width < 150; i++) {
        const box = await bar.boundingBox();
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
        await page.mouse.wheel(0, -200);
        await page.waitForTimeout(20);
    }
    const box = await bar.boundingBox();
    const px = box.width / (flash.end - flash.start);
    const x_before = await bar_x(flash.key);
    const target = beats.reduce((best, t) => (Math.abs(t - (flash.start + BEAT)) < Math.abs(best - (flash.start + BEAT)) ? t : best));
    assert.ok(Math.abs(target - (flash.start + BEAT)) < 0.1, `a beat near ${flash.start + BEAT}: ${target}`);

    assert.ok(is_red(await engine_pixel(2.4)), "the flash is drawn at 2.4 s before the edit");

    const x = box.x + box.width / 2, y = box.y + box.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    for (let k = 1; k <= 10; k++) await page.mouse.move(x + (target - flash.start) * px * k / 10, y);
    await page.mouse.up();

    const text = await until("the edit in the file", () => {
        const now = fs.readFileSync(scenes, "latin1");
        return now !== original.toString("latin1") && now;
    });
    const moved = (await timeline()).sections.find((s) => s.key === flash.key);
    assert.ok(Math.abs(moved.start - target) < 0.02, `start ${moved.start} on the beat ${target}`);
    assert.ok(Math.abs(moved.end - moved.start - 1) < 0.002, `duration kept: ${moved.start} to ${moved.end}`);
    assert.equal(moved.layer, 2);
    // Only the start and end lines changed, to the new times.
    const before_lines = original.toString("latin1").split("\n"), lines = text.split("\n");
    assert.equal(lines.length, before_lines.length);
    const changed = lines.map((l, i) => (l === before_lines[i] ? -1 : i)).filter((i) => i >= 0);
    assert.deepEqual(changed, [11, 12]);
    assert.match(lines[11], /^start \S+$/);
    assert.match(lines[12], /^end \S+$/);
    assert.ok(Math.abs(Number(lines[11].split(" ")[1]) - moved.start) < 1e-4);
    assert.ok(Math.abs(Number(lines[12].split(" ")[1]) - moved.end) < 1e-4);
    // The page shows it where the studio says it is.
    assert.ok(Math.abs((await bar_x(flash.key)) - x_before - (moved.start - flash.start) * px) <= 2);

    assert.ok(is_black(await engine_pixel(2.4)), "at 2.4 s the flash has not started any more");
    assert.ok(is_red(await engine_pixel(3.5)), "at 3.5 s the moved flash is drawn");

    await page.keyboard.press("Control+z");
    await until("the file restored byte for byte", () => fs.readFileSync(scenes).equals(original));
    await until("the bar back in place", async () => Math.abs((await bar_x(flash.key)) - x_before) <= 2);
    assert.ok(is_red(await engine_pixel(2.4)), "after undo the flash is drawn at 2.4 s again");
});

test("the playhead follows the engine while playing", async () => {
    const shown_state = () => page.locator("#engine-state").textContent();
    await page.keyboard.press("f");
    await until("the page showing the engine paused", async () => (await shown_state()) === "paused");
    await page.keyboard.press(" ");
    await until("the page showing it playing", async () => (await shown_state()) === "playing");
    const seen = [];
    await until("the playhead moving", async () => {
        seen.push({
            clock: parseFloat(await page.locator("#clock").textContent()),
            at: await page.locator("#playhead").evaluate((el) => el.style.transform),
        });
        return new Set(seen.map((s) => s.at)).size >= 4;
    });
    const clocks = seen.map((s) => s.clock);
    assert.ok(clocks[clocks.length - 1] > clocks[0], `the time goes on: ${clocks.join(" ")}`);
    for (let i = 1; i < clocks.length; i++) assert.ok(clocks[i] >= clocks[i - 1], `never back: ${clocks.join(" ")}`);
    assert.equal((await call(studio, "GET", "state")).data.state, "playing");
});
