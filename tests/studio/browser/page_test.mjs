// The page alone, in a real headless Chromium, against the stand-in server
// (../mock_server.mjs): drawing only what is in view among 2,000 sections,
// families and disabled sections, snapping and Shift, the inspector's
// checkbox, undo and redo, a change made elsewhere showing up, and the
// banner when the engine stops. Editing that reaches files and the engine is
// checked against the real studio (studio_test.mjs).

import assert from "node:assert/strict";
import { test, after, before } from "node:test";
import { mock_start, sections_make } from "../mock_server.mjs";
import { browser_launch, until } from "./studio_util.mjs";

let mock, browser, page;

const bar_of = (key) => page.locator(`[data-section-key="${key}"]`);
const shown_keys = () => page.$$eval("[data-section-key]", (els) => els.map((el) => el.dataset.sectionKey));
const section = (key) => mock.sections.find((s) => s.key === key);

// A section that no other one on its layer comes within a second of, so
// that its bar is not covered.
const lonely = (pred) => mock.sections.find((s) => pred(s) && !mock.sections.some(
    (o) => o !== s && o.layer === s.layer && o.start < s.end + 1 && o.end > s.start - 1));

// Pixels a second and where time 0 is, from two bars in view.
async function scale(a, b) {
    const [ba, bb] = [await bar_of(a.key).boundingBox(), await bar_of(b.key).boundingBox()];
    const px = (bb.x - ba.x) / (b.start - a.start);
    return { px, x0: ba.x - a.start * px };
}

before(async () => {
    mock = await mock_start({ sections: sections_make(2000), duration: 520 });
    browser = await browser_launch();
    page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    page.on("pageerror", (e) => console.log(`page error: ${e.message}`));
    await page.goto(mock.url);
    await page.waitForSelector("[data-section-key]");
});

after(async () => {
    if (browser) await browser.close();
    if (mock) mock.close();
});

test("only the sections in view have bars, and every one of them has", async () => {
    const view = await page.locator("#scroller").boundingBox();
    const check = async () => {
        const keys = new Set(await shown_keys());
        const [a, b] = [...keys].map(section).sort((p, q) => p.start - q.start).filter((s, i, all) => i === 0 || i === all.length - 1);
        const { px, x0 } = await scale(a, b);
        const t0 = (view.x - x0) / px, t1 = (view.x + view.width - x0) / px;
        const rows = Math.floor(view.height / 26);
        for (const s of mock.sections) {
            const in_view = s.end > t0 && s.start < t1 && s.layer < rows - 1;
            if (in_view) assert.ok(keys.has(s.key), `${s.key} (${s.start} to ${s.end}, layer ${s.layer}) is in view`);
        }
        return keys.size;
    };
    const all = await check();
    // Zoomed in: far fewer bars, still every one in view.
    await page.mouse.move(view.x + view.width / 2, view.y + 100);
    for (let i = 0; i < 12; i++) await page.mouse.wheel(0, -300);
    await until("the zoom drawn", async () => (await shown_keys()).length < all / 4);
    await page.waitForTimeout(100);
    await check();
    // Scrolled to the last section: it shows.
    const keys = (await shown_keys()).map(section).sort((p, q) => p.start - q.start);
    const { px } = await scale(keys[0], keys[keys.length - 1]);
    const last = mock.sections.reduce((p, s) => (s.end > p.end && s.layer < 10 ? s : p));
    assert.equal(await bar_of(last.key).count(), 0);
    await page.locator("#scroller").evaluate((el, x) => (el.scrollLeft = x), last.start * px - 100);
    await until("the last section drawn", async () => (await bar_of(last.key).count()) === 1);
    await page.keyboard.press("f");
    await until("fit all", async () => (await shown_keys()).length === all);
});

test("bars are coloured by family and disabled ones dimmed", async () => {
    const style = (key) => bar_of(key).evaluate((el) => {
        const cs = getComputedStyle(el);
        return { cls: el.className, bg: cs.backgroundColor, opacity: Number(cs.opacity) };
    });
    const of_type = (type, enabled) => lonely((s) => s.type === type && s.enabled === enabled && s.layer < 10);
    const picture = await style(of_type("background", true).key);
    const swirl = await style(of_type("efxSwirl", true).key);
    const glow = await style(of_type("efxGlow", true).key);
    assert.match(picture.cls, /family-pictures/);
    assert.match(swirl.cls, /family-distortions/);
    assert.match(glow.cls, /family-post/);
    assert.notEqual(picture.bg, swirl.bg);
    assert.notEqual(swirl.bg, glow.bg);
    assert.equal(picture.opacity, 1);
    const off = await style(of_type("background", false).key);
    assert.match(off.cls, /disabled/);
    assert.ok(off.opacity < 1);
});

// Drags the right edge of a section's bar by dt seconds (Shift held or not).
async function drag_end(s, dt, shift) {
    const box = await bar_of(s.key).boundingBox();
    const { px } = { px: box.width / (s.end - s.start) };
    const x = box.x + box.width - 2, y = box.y + box.height / 2;
    await page.mouse.move(x, y);
    if (shift) await page.keyboard.down("Shift");
    await page.mouse.down();
    for (let k = 1; k <= 5; k++) await page.mouse.move(x + dt * px * k / 5, y);
    await page.mouse.up();
    if (shift) await page.keyboard.up("Shift");
}

test("an edge snaps to a beat, and does not with Shift", async () => {
    await page.keyboard.press("f");
    // Zoom in on a lonely section so that beats are far apart.
    const s = lonely((x) => x.layer === 3 && x.start > 10 && x.start < 100);
    const box = await bar_of(s.key).boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    for (let i = 0; i < 10 && (await bar_of(s.key).boundingBox()).width < 400; i++) {
        await page.mouse.wheel(0, -200);
        await page.waitForTimeout(30);
    }
    await page.waitForTimeout(100);
    assert.equal(await bar_of(s.key).textContent(), s.id ? `${s.type} ${s.id}` : s.type, "a wide bar shows its label");
    const beat = Math.round(s.end - 0.25 + 1) + 0.25;  // the mock's beats: 0.25 + 0.5 k
    const { start: start_before, end: end_before } = s;  // the stand-in changes s itself
    await drag_end(s, beat + 0.03 - s.end, false);
    await until("the edit", () => section(s.key).end !== end_before);
    assert.equal(section(s.key).end, beat);
    assert.equal(section(s.key).start, start_before);
    const end_snapped = section(s.key).end;
    await page.waitForTimeout(150);
    await drag_end(section(s.key), 0.11, true);
    await until("the second edit", () => section(s.key).end !== end_snapped);
    const free = section(s.key).end;
    assert.ok(Math.abs(free - (end_snapped + 0.11)) < 0.02, `free end ${free}`);
    assert.ok(Math.abs((free - 0.25) / 0.5 - Math.round((free - 0.25) / 0.5)) > 0.05, `not on a beat: ${free}`);
});

test("the inspector's checkbox enables and disables; undo and redo", async () => {
    const s = lonely((x) => x.enabled && x.layer < 10 && x.type === "camera");
    await page.keyboard.press("f");
    await bar_of(s.key).click();
    await page.locator("#insp-enabled").uncheck();
    await until("disabled", () => !section(s.key).enabled);
    await until("dimmed", async () => /disabled/.test(await bar_of(s.key).getAttribute("class")));
    await page.locator("#undo").click();
    await until("undone", () => section(s.key).enabled);
    await until("bright again", async () => !/disabled/.test(await bar_of(s.key).getAttribute("class")));
    await page.keyboard.press("Control+Shift+z");
    await until("redone", () => !section(s.key).enabled);
    await until("the checkbox cleared", async () => !(await page.locator("#insp-enabled").isChecked()));
});

test("dragging a bar straight down moves it to another layer, times kept", async () => {
    await page.locator("#fit").click();
    await page.waitForTimeout(100);
    const s = lonely((x) => x.layer < 16 && !mock.sections.some(
        (o) => o.layer === x.layer + 2 && o.start < x.end + 1 && o.end > x.start - 1));
    const { start, end, layer } = s;  // the stand-in changes s itself
    const box = await bar_of(s.key).boundingBox();
    const x = box.x + box.width / 2, y = box.y + box.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    for (let k = 1; k <= 4; k++) await page.mouse.move(x, y + 2 * 26 * k / 4);
    await page.mouse.up();
    await until("the new layer", () => section(s.key).layer === layer + 2);
    assert.deepEqual([section(s.key).start, section(s.key).end], [start, end]);
    await until("the bar on its row", async () => Math.abs((await bar_of(s.key).boundingBox()).y - box.y - 2 * 26) < 3);
});

test("a change made elsewhere shows without reloading the page", async () => {
    const s = lonely((x) => x.layer === 1 && x.start < 50);
    const before_box = await bar_of(s.key).boundingBox();
    const res = await fetch(mock.url.replace(/\/\?token=.*/, "/api/edit"), {
        method: "POST",
        headers: { "X-Vantor-Token": mock.token },
        body: JSON.stringify({ key: s.key, layer: 4 }),
    });
    assert.equal(res.status, 200);
    await until("the bar on its new row", async () => (await bar_of(s.key).boundingBox()).y > before_box.y + 26 * 2);
});

test("clicking the ruler seeks there, Space plays and pauses", async () => {
    await page.keyboard.press("f");
    const keys = (await shown_keys()).map(section).sort((p, q) => p.start - q.start);
    const { px, x0 } = await scale(keys[0], keys[keys.length - 1]);
    const ruler = await page.locator("#ruler").boundingBox();
    await page.mouse.click(x0 + 123.4 * px, ruler.y + ruler.height / 2);
    await until("the seek", () => Math.abs(mock.state.time - 123.4) < 2 / px);
    await page.keyboard.press(" ");
    await until("playing", () => mock.state.state === "playing");
    await page.keyboard.press(" ");
    await until("paused", () => mock.state.state === "paused");
});

test("when the engine stops a banner offers to restart it", async () => {
    assert.equal(await page.locator("#banner").isVisible(), false);
    await fetch(mock.url.replace(/\/\?token=.*/, "/api/mock/exit"), { method: "POST", headers: { "X-Vantor-Token": mock.token } });
    await until("the banner", () => page.locator("#banner").isVisible());
    assert.match(await page.locator("#banner").textContent(), /engine stopped/);
    await page.locator("#engine-restart").click();
    await until("the banner gone", async () => !(await page.locator("#banner").isVisible()));
});
