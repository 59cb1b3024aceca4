// A stand-in for vantor-studio that serves the page and answers the API from
// memory, in the same shapes: for checks of the page alone (drawing many
// sections, the exited banner) without an engine. The tests of editing and
// playing run against the real studio.
//
//   node mock_server.mjs [--sections N] [--port N]

import http from "node:http";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const WEB = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "..", "src", "studio", "web");
const TYPES = ["background", "image2D", "camera", "particleTex", "efxGlow", "efxSwirl", "glslshaderbind",
               "sound", "efxRepeat"];
const MIME = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };

// n sections on 20 layers, each 2 to 6 seconds long, spread over n/4 seconds.
export function sections_make(n) {
    const out = [];
    for (let i = 0; i < n; i++) {
        const start = Math.round(((i * 7919) % (n * 250)) / 10) / 100;
        out.push({ key: `s${i}`, type: TYPES[i % TYPES.length], id: i % 3 ? `part${i}` : "",
                   file: `./scripts/part${i % 40}.dsq`, line: 1 + 10 * Math.floor(i / 40),
                   start, end: start + 2 + (i % 5), layer: i % 20, enabled: i % 11 !== 0 });
    }
    return out;
}

export function mock_start({ sections = sections_make(20), port = 0, duration = 60 } = {}) {
    const token = "mocktoken";
    const state = { time: 0, state: "paused", fps: 60, revision: 1 };
    let playing_since = 0;
    const undo = [], redo = [];
    const beats = [];
    for (let t = 0.25; t < duration; t += 0.5) beats.push(t);
    const peaks = Array.from({ length: 2000 }, (_, i) => {
        const v = i % 25 < 2 ? 0.9 : 0.1 + 0.05 * Math.sin(i);
        return [-v, v];
    });
    const now = () => {
        if (state.state === "playing") {
            const t = Date.now();
            state.time += (t - playing_since) / 1000;
            playing_since = t;
        }
        return state;
    };
    const json = (res, code, body) => {
        res.writeHead(code, { "Content-Type": "application/json", "Cache-Control": "no-store" });
        res.end(JSON.stringify(body));
    };
    const apply = (change) => {
        const s = sections.find((x) => x.key === change.key);
        const before = { key: s.key, start: s.start, end: s.end, layer: s.layer, enabled: s.enabled };
        Object.assign(s, change);
        state.revision++;
        return before;
    };
    const api = (req, res, url, body) => {
        const route = `${req.method} ${url.pathname}`;
        if (route === "GET /api/timeline") {
            return json(res, 200, { revision: state.revision, demo_start: 0, demo_end: duration, sections,
                                    music: { file: "music/track.ogg", duration } });
        }
        if (route === "GET /api/beats") return json(res, 200, { beats });
        if (route === "GET /api/waveform") return json(res, 200, { duration, peaks });
        if (route === "GET /api/state") return json(res, 200, now());
        if (route === "POST /api/edit") {
            if (!sections.some((x) => x.key === body.key)) return json(res, 404, { error: "no such section" });
            undo.push(apply(body));
            redo.length = 0;
            return json(res, 200, { revision: state.revision, section: sections.find((x) => x.key === body.key) });
        }
        if (route === "POST /api/undo" || route === "POST /api/redo") {
            const [from, to] = route.endsWith("undo") ? [undo, redo] : [redo, undo];
            if (!from.length) return json(res, 409, { error: "nothing to do" });
            to.push(apply(from.pop()));
            return json(res, 200, { revision: state.revision });
        }
        if (route === "POST /api/play") {
            playing_since = Date.now();
            state.state = "playing";
            return json(res, 200, now());
        }
        if (route === "POST /api/pause") {
            now().state = "paused";
            return json(res, 200, state);
        }
        if (route === "POST /api/restart") {
            state.time = 0;
            playing_since = Date.now();
            return json(res, 200, now());
        }
        if (route === "POST /api/seek") {
            state.time = body.time;
            playing_since = Date.now();
            return json(res, 200, now());
        }
        if (route === "POST /api/engine/restart") {
            state.state = "paused";
            return json(res, 200, state);
        }
        // For the tests: the engine "exits".
        if (route === "POST /api/mock/exit") {
            state.state = "exited";
            return json(res, 200, state);
        }
        return json(res, 404, { error: "no such call" });
    };
    const server = http.createServer((req, res) => {
        const url = new URL(req.url, "http://127.0.0.1");
        if (url.pathname.startsWith("/api/")) {
            if (req.headers["x-vantor-token"] !== token) return json(res, 403, { error: "wrong token" });
            let text = "";
            req.on("data", (c) => (text += c));
            req.on("end", () => api(req, res, url, text ? JSON.parse(text) : {}));
            return;
        }
        const name = url.pathname === "/" ? "index.html" : url.pathname.slice(1);
        const file = path.join(WEB, name);
        if (!file.startsWith(WEB + path.sep) || !fs.existsSync(file)) {
            res.writeHead(404);
            return res.end();
        }
        res.writeHead(200, { "Content-Type": MIME[path.extname(file)] || "application/octet-stream" });
        res.end(fs.readFileSync(file));
    });
    return new Promise((resolve) => {
        server.listen(port, "127.0.0.1", () => {
            const url = `http://127.0.0.1:${server.address().port}/?token=${token}`;
            resolve({ url, token, sections, state, close: () => server.close() });
        });
    });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
    const arg = (name, def) => {
        const i = process.argv.indexOf(name);
        return i > 0 ? Number(process.argv[i + 1]) : def;
    };
    const n = arg("--sections", 20);
    const m = await mock_start({ sections: sections_make(n), port: arg("--port", 0), duration: Math.max(60, n / 4) });
    console.log(`Vantor Studio: ${m.url}`);
}
