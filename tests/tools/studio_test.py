"""vantor-studio run as a user runs it, on a copy of demos/first: the one
line it prints, the Host and token checks, an edit written into the script
and shown by /api/timeline, undo putting the file back byte for byte, a
script changed by another program raising the revision, the engine's end
and restart, an orderly end on SIGTERM, and --attach to an engine started
with --set.

Usage: studio_test.py SOURCE_DIR BUILD_DIR
"""
import http.client
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

source, build = sys.argv[1], sys.argv[2]
failures = []


def check(ok, message):
    if not ok:
        failures.append(message)
        print("FAIL: " + message)


def request(port, method, path, token=None, body=None, host=None):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    headers = {"Host": host or "127.0.0.1:%d" % port}
    if token:
        headers["X-Vantor-Token"] = token
    data = None
    if body is not None:
        data = json.dumps(body).encode()
        headers["Content-Type"] = "application/json"
    elif method == "POST":
        data = b""
    conn.request(method, path, body=data, headers=headers)
    r = conn.getresponse()
    payload = r.read()
    conn.close()
    try:
        return r.status, json.loads(payload)
    except ValueError:
        return r.status, payload


def wait_for(what, condition, seconds=60):
    """Polls until `condition()` holds; a generous bound, not a timing test."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    check(False, "never happened: " + what)
    return None


work = tempfile.mkdtemp(prefix="vantor-studio-test-")
production = os.path.join(work, "first")
shutil.copytree(os.path.join(source, "demos", "first"), production)
env = dict(os.environ, SDL_AUDIODRIVER="dummy", TMPDIR=work)
studio = subprocess.Popen([os.path.join(build, "vantor-studio"), production, "--no-browser", "--port", "28190"],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, text=True)
try:
    line = studio.stdout.readline()
    m = re.fullmatch(r"Vantor Studio: http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32})\n", line)
    check(m is not None, "first line: %r" % line)
    if m is None:
        raise SystemExit(1)
    port, token = int(m.group(1)), m.group(2)

    # Who may ask.
    check(request(port, "GET", "/api/state") == (403, {"error": "bad token"}), "no token")
    check(request(port, "GET", "/api/state", token="0" * 32)[0] == 403, "wrong token")
    check(request(port, "GET", "/api/state?token=" + token)[0] == 200, "token as a query parameter")
    status, body = request(port, "GET", "/api/state", token=token, host="evil.example:%d" % port)
    check(status == 403 and "bad host" in body.get("error", ""), "foreign Host: %r" % body)
    status, page = request(port, "GET", "/")
    check(status == 200 and b"<html" in page.lower(), "the page without a token")

    status, timeline = request(port, "GET", "/api/timeline", token=token)
    check(status == 200 and len(timeline["sections"]) > 10, "timeline: %r" % status)
    sections = timeline["sections"]
    loading = next(s for s in sections if s["type"] == "loading")  # no id
    check(loading["id"] == "" and loading["file"] == "demo.dsq", "loading section: %r" % loading)
    with_id = next(s for s in sections if s["id"] and s["type"] == "image")
    check(timeline["music"] and timeline["music"]["file"].endswith(".ogg"), "music: %r" % timeline["music"])

    # An edit: written into the section's own line, shown by the timeline.
    path = os.path.join(production, with_id["file"])
    before = open(path, "rb").read()
    new_start = with_id["start"] + 0.5
    status, body = request(port, "POST", "/api/edit", token=token,
                           body={"key": with_id["key"], "start": new_start, "layer": with_id["layer"] + 1})
    check(status == 200 and body["section"]["start"] == new_start, "edit: %r %r" % (status, body))
    after = open(path, "rb").read()
    changed = [(a, b) for a, b in zip(before.split(b"\n"), after.split(b"\n")) if a != b]
    check(len(before.split(b"\n")) == len(after.split(b"\n")) and len(changed) == 2,
          "the edit changed exactly the start and layer lines: %r" % changed)
    status, timeline = request(port, "GET", "/api/timeline", token=token)
    now = next(s for s in timeline["sections"] if s["key"] == with_id["key"])
    check(now["start"] == new_start and now["layer"] == with_id["layer"] + 1, "timeline after the edit: %r" % now)
    check(timeline["revision"] > 0, "revision")

    # A section without an id, and a refused edit that changes nothing.
    demo = os.path.join(production, "demo.dsq")
    demo_before = open(demo, "rb").read()
    status, body = request(port, "POST", "/api/edit", token=token, body={"key": loading["key"], "enabled": False})
    check(status == 200 and body["section"]["enabled"] is False, "edit without id: %r" % body)
    status, body = request(port, "POST", "/api/edit", token=token, body={"key": loading["key"], "end": -3})
    check(status == 400 and "error" in body, "bad edit refused: %r" % body)

    # Undo, twice: every file as it was, byte for byte.
    for _ in range(2):
        status, body = request(port, "POST", "/api/undo", token=token)
        check(status == 200, "undo: %r" % body)
    check(open(path, "rb").read() == before, "undo restores the first script byte for byte")
    check(open(demo, "rb").read() == demo_before, "undo restores demo.dsq byte for byte")
    check(request(port, "POST", "/api/undo", token=token) == (409, {"error": "nothing to undo"}), "nothing to undo")

    # Another program changes a script: the revision goes up.
    revision = request(port, "GET", "/api/state", token=token)[1]["revision"]
    with open(path, "ab") as f:
        f.write(b"\n[efxInverse]\nstart 1\nend 2\n")
    wait_for("the revision after a change on disk",
             lambda: request(port, "GET", "/api/state", token=token)[1]["revision"] > revision)

    # The engine comes up and plays.
    wait_for("the engine playing", lambda: request(port, "GET", "/api/state", token=token)[1]["state"] == "playing")
    status, body = request(port, "POST", "/api/seek", token=token, body={"time": 10})
    check(status == 200 and body["state"] in ("playing", "paused"), "seek: %r" % body)
    check(request(port, "POST", "/api/engine/restart", token=token)[0] == 409, "restart while it runs")

    # The engine ends (here: killed); the state says so, and it starts again.
    engines = []
    for task in os.listdir("/proc/%d/task" % studio.pid):
        with open("/proc/%d/task/%s/children" % (studio.pid, task)) as f:
            engines += [int(p) for p in f.read().split()]
    engines = [p for p in engines if "--set" in open("/proc/%d/cmdline" % p).read()]
    check(len(engines) == 1, "one engine started: %r" % engines)
    os.kill(engines[0], signal.SIGKILL)
    wait_for("the state saying the engine exited",
             lambda: request(port, "GET", "/api/state", token=token)[1]["state"] == "exited")
    check(request(port, "POST", "/api/play", token=token)[0] == 503, "play without an engine")
    status, body = request(port, "POST", "/api/engine/restart", token=token)
    check(status == 200, "engine restart: %r" % body)
    wait_for("the engine playing again",
             lambda: request(port, "GET", "/api/state", token=token)[1]["state"] == "playing")

    # --attach: an engine started by hand with --set, driven but never restarted.
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        engine_port = probe.getsockname()[1]
    engine = subprocess.Popen([os.path.join(build, "vantor"), "--set", "slave=1", "--set", "debug=1",
                               "--set", "slave_port=%d" % engine_port, production],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    attached = subprocess.Popen([os.path.join(build, "vantor-studio"), production, "--no-browser", "--port", "28190",
                                 "--attach", str(engine_port)], stdout=subprocess.PIPE, env=env, text=True)
    try:
        m = re.search(r":(\d+)/\?token=(\w+)", attached.stdout.readline())
        aport, atoken = int(m.group(1)), m.group(2)
        check(aport != port, "the next free port when the first is taken")
        wait_for("the attached engine playing",
                 lambda: request(aport, "GET", "/api/state", token=atoken)[1]["state"] == "playing")
        check(request(aport, "POST", "/api/pause", token=atoken)[1]["state"] == "paused", "pause when attached")
        check(request(aport, "POST", "/api/engine/restart", token=atoken)[0] == 409, "no restart when attached")
    finally:
        attached.send_signal(signal.SIGTERM)
        attached.wait(timeout=30)
        engine.kill()
        engine.wait()
finally:
    studio.send_signal(signal.SIGTERM)
    try:
        code = studio.wait(timeout=30)
        check(code == 0, "exit status after SIGTERM: %d" % code)
    except subprocess.TimeoutExpired:
        studio.kill()
        check(False, "vantor-studio did not end on SIGTERM")
    if failures:
        for log in os.listdir(work):
            if log.endswith(".log"):
                print(open(os.path.join(work, log), errors="replace").read()[-3000:])
        print(studio.stderr.read())
    shutil.rmtree(work, ignore_errors=True)

sys.exit(1 if failures else 0)
