#!/usr/bin/env python3
"""The engine's frame rate with and without a preview client, at 640x480.

Runs the engine on a production (default demos/second) for a fixed time with
`bench 1` (it prints its score, frames / demo time * 166.67) under the
display it is given, or xvfb-run when there is none, alternating runs
without and with a client on `preview_port` that reads every frame it is
sent. Prints each run's engine frame rate and, for the runs with a client,
the preview frames received per second; then the mean ratio of the frame
rates (with / without) and the load average before and after (other work on
the machine moves both figures; the ratio of runs made side by side is the
figure to read).

The production is not changed: a temporary folder links its files and adds a
last script "~preview_bench.dsq" whose configuration lines win.

Usage: bench/preview_fps.py [PRODUCTION] [--engine build/vantor] [--seconds 8] [--rounds 2]
"""

import argparse
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def read_exact(sock, n):
    data = bytearray()
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return bytes(data)


def watch(port, stop, frames):
    """Connects to the preview port and reads frames until told to stop."""
    sock = None
    while not stop.is_set() and sock is None:
        try:
            sock = socket.create_connection(("127.0.0.1", port), timeout=0.2)
        except OSError:
            time.sleep(0.05)
    if sock is None:
        return
    sock.settimeout(5)
    try:
        while not stop.is_set():
            header = read_exact(sock, 32)
            if header[:4] != b"VPV1":
                raise ValueError("not a preview frame")
            width, height, _seq, demo_time, _state, count, _ = struct.unpack("<IIIfIII", header[4:])
            read_exact(sock, count)
            frames.append((time.monotonic(), demo_time, width, height))
    except (EOFError, OSError, ValueError):
        pass
    finally:
        sock.close()


def run(engine, folder, seconds, display_args, with_client):
    port = free_port()
    with open(os.path.join(folder, "~preview_bench.dsq"), "w") as f:
        f.write("gl_width 640\ngl_height 480\ngl_fullscreen 0\nbench 1\nsound 0\ndebug 0\nrecord 0\n"
                "loop 0\nslave 0\nwatch 0\nfps 0\ntiming 0\ndemo_start 0\n"
                f"demo_end {seconds}\npreview_port {port}\n")
    stop = threading.Event()
    frames = []
    watcher = threading.Thread(target=watch, args=(port, stop, frames)) if with_client else None
    if watcher:
        watcher.start()
    out = subprocess.run(display_args + [engine, folder], capture_output=True, text=True, timeout=seconds * 20 + 120)
    stop.set()
    if watcher:
        watcher.join()
    m = re.search(r"Score: ([0-9.]+)", out.stdout)
    if not m:
        sys.exit(f"no score from the engine:\n{out.stdout[-2000:]}\n{out.stderr[-2000:]}")
    fps = float(m.group(1)) / 166.66667
    preview = 0.0
    if len(frames) > 2:
        preview = (len(frames) - 1) / (frames[-1][0] - frames[0][0])
    return fps, preview, frames


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("production", nargs="?", default=os.path.join(ROOT, "demos", "second"))
    ap.add_argument("--engine", default=os.path.join(ROOT, "build", "vantor"))
    ap.add_argument("--seconds", type=float, default=8)
    ap.add_argument("--rounds", type=int, default=2)
    args = ap.parse_args()
    display_args = [] if os.environ.get("DISPLAY") else ["xvfb-run", "-a", "-s", "-screen 0 1024x768x24"]
    load_before = os.getloadavg()
    tmp = tempfile.mkdtemp(prefix="vantor-preview-bench-")
    try:
        for name in os.listdir(args.production):
            os.symlink(os.path.join(os.path.abspath(args.production), name), os.path.join(tmp, name))
        ratios = []
        for r in range(args.rounds):
            alone, _, _ = run(args.engine, tmp, args.seconds, display_args, False)
            watched, preview, frames = run(args.engine, tmp, args.seconds, display_args, True)
            size = f"{frames[0][2]}x{frames[0][3]}" if frames else "-"
            print(f"round {r + 1}: engine {alone:.1f} fps alone, {watched:.1f} fps with a preview client "
                  f"receiving {preview:.1f} frames/s ({len(frames)} frames of {size})")
            ratios.append(watched / alone)
        print(f"ratio with/without a client: {sum(ratios) / len(ratios):.3f} "
              f"(rounds: {', '.join(f'{x:.3f}' for x in ratios)})")
    finally:
        shutil.rmtree(tmp)
    load_after = os.getloadavg()
    print(f"load average before {load_before[0]:.2f} {load_before[1]:.2f}, after {load_after[0]:.2f} {load_after[1]:.2f}")


if __name__ == "__main__":
    main()
