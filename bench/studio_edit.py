#!/usr/bin/env python3
"""Vantor Studio: from an edit request to the engine having the change, on
loopback. Starts build/vantor-studio on a copy of a production (demos/first by
default), waits until the engine plays, then re-times one section with an id
and one without (by place) N times each, alternating two values.

The studio answers POST /api/edit after the file is written and the engine
has replied to the protocol message that changed the section; the engine
draws the change in its next frame. So the time from mouse release to the
change on screen is at most the request's round trip plus one frame, and the
figure printed is that sum. Target: under 100 ms.

Usage: bench/studio_edit.py [BUILD_DIR] [PRODUCTION] [N]
"""
import http.client
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build")
source = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "demos", "first")
n = int(sys.argv[3]) if len(sys.argv) > 3 else 40


def call(port, token, method, path, body=None):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    conn.request(method, path, body=json.dumps(body) if body is not None else b"",
                 headers={"X-Vantor-Token": token, "Host": "127.0.0.1:%d" % port})
    r = conn.getresponse()
    data = json.loads(r.read())
    conn.close()
    return r.status, data


work = tempfile.mkdtemp(prefix="vantor-studio-bench-")
production = os.path.join(work, "production")
shutil.copytree(source, production)
studio = subprocess.Popen([os.path.join(build, "vantor-studio"), production, "--no-browser"],
                          stdout=subprocess.PIPE, env=dict(os.environ, SDL_AUDIODRIVER="dummy", TMPDIR=work),
                          text=True)
try:
    m = re.search(r":(\d+)/\?token=(\w+)", studio.stdout.readline())
    port, token = int(m.group(1)), m.group(2)
    while call(port, token, "GET", "/api/state")[1]["state"] != "playing":
        time.sleep(0.2)
    sections = call(port, token, "GET", "/api/timeline")[1]["sections"]
    ids = {}
    for s in sections:
        ids[s["id"]] = ids.get(s["id"], 0) + 1
    picks = {
        "by id": next(s for s in sections if s["id"] and ids[s["id"]] == 1 and s["type"] == "image"),
        "by place": next(s for s in sections if not s["id"]),
    }
    for name, s in picks.items():
        times = []
        for i in range(n):
            start = s["start"] + (0.25 if i % 2 == 0 else 0)
            began = time.perf_counter()
            status, _ = call(port, token, "POST", "/api/edit", {"key": s["key"], "start": start})
            times.append((time.perf_counter() - began) * 1000)
            assert status == 200
            time.sleep(0.1)  # a person does not drag 40 times a second; lets the engine's reload pass
        state = call(port, token, "GET", "/api/state")[1]
        frame = 1000.0 / state["fps"] if state["fps"] > 0 else float("nan")
        times.sort()
        print("edit %-8s  request median %.1f ms, 95%% %.1f ms; engine at %.1f fps (a frame %.1f ms): "
              "drawn within %.1f ms (median) / %.1f ms (95%%)"
              % (name, statistics.median(times), times[int(0.95 * (len(times) - 1))], state["fps"], frame,
                 statistics.median(times) + frame, times[int(0.95 * (len(times) - 1))] + frame))
finally:
    studio.send_signal(signal.SIGTERM)
    studio.wait(timeout=30)
    shutil.rmtree(work, ignore_errors=True)
