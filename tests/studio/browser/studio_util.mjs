// What the studio's browser tests and benchmark share: Debian's Chromium
// driven by playwright-core, vantor-studio started on a production, and the
// pieces of small productions (pictures, a click track).

import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { chromium } from "playwright-core";

export const CHROMIUM = process.env.VANTOR_CHROMIUM || "/usr/bin/chromium";
export const SKIP = 77;  // the exit code CTest reads as "skipped"

// Chromium, headless, or an exit as skipped when it is not installed.
export async function browser_launch() {
    if (!fs.existsSync(CHROMIUM)) {
        console.log(`SKIPPED: no Chromium at ${CHROMIUM} (tools/install-deps.sh installs it)`);
        process.exit(SKIP);
    }
    return chromium.launch({ executablePath: CHROMIUM, args: ["--no-sandbox"] });
}

// Starts vantor-studio on a production; resolves with the address it prints,
// its token and a stop function.
export function studio_start(studio, production, extra = []) {
    const child = spawn(studio, [production, "--no-browser", ...extra], {
        env: { SDL_AUDIODRIVER: "dummy", ...process.env },
        stdio: ["ignore", "pipe", "pipe"],
    });
    let output = "";
    const stop = () =>
        new Promise((resolve) => {
            if (child.exitCode !== null || child.signalCode !== null) return resolve(output);
            child.once("exit", () => resolve(output));
            child.kill("SIGTERM");
        });
    return new Promise((resolve, reject) => {
        const seen = (chunk) => {
            output += chunk;
            const m = output.match(/Vantor Studio: (http:\/\/127\.0\.0\.1:(\d+)\/\?token=(\S+))/);
            if (m) resolve({ url: m[1], base: `http://127.0.0.1:${m[2]}`, token: m[3], stop, output: () => output });
        };
        child.stdout.on("data", seen);
        child.stderr.on("data", seen);
        child.once("exit", (code) => reject(new Error(`vantor-studio ended (${code}) before printing its address:\n${output}`)));
    });
}

// A JSON API call with the token; {status, data}.
export async function call(studio, method, route, body) {
    const res = await fetch(`${studio.base}/api/${route}`, {
        method,
        headers: { "X-Vantor-Token": studio.token, "Content-Type": "application/json" },
        body: body === undefined ? undefined : JSON.stringify(body),
    });
    return { status: res.status, data: await res.json().catch(() => null) };
}

// Polls fn until it returns something truthy; fails with what it says after
// `limit` milliseconds (a guard against hanging, not a speed requirement).
export async function until(what, fn, limit = 60000) {
    const deadline = Date.now() + limit;
    for (;;) {
        const v = await fn();
        if (v) return v;
        if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}`);
        await new Promise((r) => setTimeout(r, 50));
    }
}

// An uncompressed 24-bit TGA of one colour.
export function tga_write(file, w, h, [r, g, b]) {
    const head = Buffer.alloc(18);
    head[2] = 2;
    head.writeUInt16LE(w, 12);
    head.writeUInt16LE(h, 14);
    head[16] = 24;
    const pixels = Buffer.alloc(w * h * 3);
    for (let i = 0; i < w * h; i++) pixels.set([b, g, r], i * 3);
    fs.writeFileSync(file, Buffer.concat([head, pixels]));
}

// The [r, g, b] of the middle pixel of an uncompressed 24-bit TGA.
export function tga_middle(bytes) {
    const w = bytes.readUInt16LE(12), h = bytes.readUInt16LE(14);
    const at = 18 + ((h >> 1) * w + (w >> 1)) * 3;
    return [bytes[at + 2], bytes[at + 1], bytes[at]];
}

// A 16-bit stereo WAV of silence with a short 2 kHz click at each time.
export function click_track(file, seconds, clicks) {
    const rate = 44100, n = Math.round(seconds * rate);
    const data = Buffer.alloc(n * 4);
    for (const c of clicks) {
        const at = Math.round(c * rate);
        for (let i = 0; i < 0.02 * rate && at + i < n; i++) {
            const v = Math.round(30000 * Math.sin((2 * Math.PI * 2000 * i) / rate));
            data.writeInt16LE(v, (at + i) * 4);
            data.writeInt16LE(v, (at + i) * 4 + 2);
        }
    }
    const head = Buffer.alloc(44);
    head.write("RIFF", 0);
    head.writeUInt32LE(36 + data.length, 4);
    head.write("WAVEfmt ", 8);
    head.writeUInt32LE(16, 16);
    head.writeUInt16LE(1, 20);
    head.writeUInt16LE(2, 22);
    head.writeUInt32LE(rate, 24);
    head.writeUInt32LE(rate * 4, 28);
    head.writeUInt16LE(4, 32);
    head.writeUInt16LE(16, 34);
    head.write("data", 36);
    head.writeUInt32LE(data.length, 40);
    fs.writeFileSync(file, Buffer.concat([head, data]));
}

// The font, the loading section's black picture and the loading section: what
// every production needs.
export const LOADING_SECTION =
    "[loading]\nstart 100\nend 101\nlayer 0\nstring black.tga\nstring black.tga\n" +
    "param 0 0 0 0\nparam 0 0 0 0\nparam 0 0 0 0\nparam 0 0 0 0\nparam 0\n\n";

export function production_start(folder, source) {
    fs.mkdirSync(path.join(folder, "data", "fonts"), { recursive: true });
    fs.copyFileSync(path.join(source, "demos", "first", "data", "fonts", "font.tga"),
                    path.join(folder, "data", "fonts", "font.tga"));
    tga_write(path.join(folder, "black.tga"), 8, 8, [0, 0, 0]);
}
