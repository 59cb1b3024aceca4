#!/usr/bin/env node
// Vantor Studio's page on a production of 2,000 sections, in headless
// Chromium: how long the first timeline takes to draw, and the frame rate
// while the timeline scrolls, zoomed in (tens of bars in view) and zoomed out
// (hundreds), with Chromium's own main-thread figures per frame.
//
// Usage: node bench/studio_page.mjs [--studio build/vantor-studio] [--sections 2000]
//   With --studio, a production of that many sections is written and served
//   by vantor-studio (with its engine); without, the stand-in server of the
//   tests serves the same number of made-up sections.
// Needs tests/studio/node_modules (tools/test installs it).

import { execSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { mock_start, sections_make } from "../tests/studio/mock_server.mjs";
import { LOADING_SECTION, browser_launch, production_start, studio_start, until } from "../tests/studio/browser/studio_util.mjs";

const ROOT = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
const arg = (name, def) => {
    const i = process.argv.indexOf(name);
    return i > 0 ? process.argv[i + 1] : def;
};
const count = Number(arg("--sections", "2000"));
const studio_path = arg("--studio", null);
const uptime = () => execSync("uptime").toString().trim();

// count sections in 40 scripts, on 20 layers over count / 4 seconds.
function production_write(folder) {
    production_start(folder, ROOT);
    fs.writeFileSync(path.join(folder, "main.dsq"), "debug 1\nsound 0\ngl_width 64\ngl_height 48\n\n" + LOADING_SECTION);
    const files = new Map();
    sections_make(count).forEach((s, i) => {
        const name = `part${i % 40}.dsq`;
        const body = s.type === "background" || i % 2 ? "[efxInverse]\n" : "[background]\nstring black.tga\n";
        files.set(name, (files.get(name) || "") + body + (s.id ? `id ${s.id}\n` : "") +
                  `start ${s.start}\nend ${s.end}\nlayer ${s.layer}\n${s.enabled ? "" : "enabled 0\n"}\n`);
    });
    for (const [name, text] of files) fs.writeFileSync(path.join(folder, name), text);
}

// Scrolls the timeline by `step` pixels a frame for `frames` frames; returns
// the frame rate from the animation frames' own times and the worst frame.
function scroll_run(page, step, frames) {
    return page.evaluate(([step, frames]) => new Promise((resolve) => {
        const el = document.getElementById("scroller");
        const times = [];
        const tick = (t) => {
            times.push(t);
            el.scrollLeft += step;
            if (times.length <= frames) requestAnimationFrame(tick);
            else {
                const gaps = times.slice(1).map((x, i) => x - times[i]);
                resolve({ fps: (gaps.length * 1000) / (times[times.length - 1] - times[0]),
                          worst: Math.max(...gaps), long: gaps.filter((g) => g > 1000 / 45).length,
                          bars: document.querySelectorAll("[data-section-key]").length });
            }
        };
        requestAnimationFrame(tick);
    }), [step, frames]);
}

async function metrics(cdp) {
    const m = {};
    for (const { name, value } of (await cdp.send("Performance.getMetrics")).metrics) m[name] = value;
    return m;
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), "vantor-studio-bench-"));
let server;
console.log(`load before: ${uptime()}`);
if (studio_path) {
    production_write(path.join(work, "prod"));
    server = await studio_start(studio_path, path.join(work, "prod"));
} else {
    server = await mock_start({ sections: sections_make(count), duration: count / 4 });
    server.stop = async () => server.close();
}
const browser = await browser_launch();
try {
    const draws = [];
    for (let run = 0; run < 5; run++) {
        const page = await browser.newPage({ viewport: { width: 1600, height: 900 } });
        await page.goto(server.url);
        await page.waitForFunction(() => performance.getEntriesByName("vantor-first-draw").length > 0, null, { timeout: 60000 });
        // Painted: two animation frames after the bars were placed.
        const t = await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => {
            const m = performance.getEntriesByName("vantor-first-draw")[0];
            const read = performance.getEntriesByType("resource").find((e) => e.name.includes("/api/timeline"));
            resolve({ render: m.duration, began: m.startTime, painted: performance.now(), asked: read.startTime,
                      answered: read.responseEnd, bars: document.querySelectorAll("[data-section-key]").length });
        }))));
        draws.push(t);
        if (run < 4) await page.close();
        else {
            console.log(`sections: ${count}; bars drawn when fitted: ${t.bars}`);
            const median = (k) => draws.map((d) => d[k]).sort((a, b) => a - b)[2];
            console.log(`first draw (medians of 5, ms from the page's opening): timeline asked at ${median("asked").toFixed(0)}, ` +
                        `answered at ${median("answered").toFixed(0)}, placing began at ${median("began").toFixed(0)} ` +
                        `and took ${median("render").toFixed(1)} of script, painted at ${median("painted").toFixed(0)}`);
            const cdp = await page.context().newCDPSession(page);
            await cdp.send("Performance.enable");
            for (const [what, zoom] of [["zoomed in", 10], ["zoomed out", 3]]) {
                await page.keyboard.press("f");
                const box = await page.locator("#scroller").boundingBox();
                await page.mouse.move(box.x + 50, box.y + 50);
                for (let i = 0; i < zoom; i++) await page.mouse.wheel(0, -300);
                await page.waitForTimeout(300);
                const before = await metrics(cdp);
                const r = await scroll_run(page, 40, 300);
                const after = await metrics(cdp);
                const per = (k) => (((after[k] - before[k]) * 1000) / 300).toFixed(2);
                console.log(`scroll ${what}: ${r.fps.toFixed(1)} frames/s, worst frame ${r.worst.toFixed(1)} ms, ` +
                            `${r.long} frames over 22 ms, ${r.bars} bars in the page; per frame: script ${per("ScriptDuration")} ms, ` +
                            `layout ${per("LayoutDuration")} ms, style ${per("RecalcStyleDuration")} ms, all tasks ${per("TaskDuration")} ms`);
            }
        }
    }
} finally {
    await browser.close();
    await server.stop();
    fs.rmSync(work, { recursive: true, force: true });
    console.log(`load after: ${uptime()}`);
}
