#!/usr/bin/env python3
"""How much an export costs beyond the engine's own rendering, and how much
disk it takes.

Side by side in one run, on one production:
1. the engine alone: the production recorded at the export's rate and size
   with its frames thrown away (record_pipe /dev/null), under the same
   virtual display render-video uses;
2. the whole export: tools/render-video into a video file, while the disk
   use of the temporary folder and of the output's folder is sampled every
   0.2 s.

Prints both times, their ratio, the largest disk use seen against the
output's final size, and the load average before and after.

Usage: bench/render_video_speed.py [PRODUCTION] [--engine build/vantor] [-r 30] [-s 640x480]
                                   [--output-dir DIR] [-- extra render-video options]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def tree_bytes(path):
    total = 0
    for folder, _, files in os.walk(path):
        for name in files:
            try:
                st = os.lstat(os.path.join(folder, name))
            except OSError:
                continue
            if not os.path.islink(os.path.join(folder, name)):
                total += st.st_blocks * 512
    return total


def engine_alone(engine, production, fps, size, start, end, rtt):
    """Seconds the engine takes to record the production with its frames
    thrown away."""
    work = tempfile.mkdtemp(prefix="vantor-bench-")
    try:
        overlay = os.path.join(work, "production")
        os.mkdir(overlay)
        for name in os.listdir(production):
            if name not in ("video", "~render-video.dsq"):
                os.symlink(os.path.join(production, name), os.path.join(overlay, name))
        with open(os.path.join(overlay, "~render-video.dsq"), "w") as f:
            f.write("record 1\nrecord_fps %r\nrecord_pipe /dev/null\ndemo_start %r\ndemo_end %r\n"
                    "gl_width %d\ngl_height %d\ngl_rttWidth %d\ngl_rttHeight %d\ngl_fullscreen 0\ndebug 0\n"
                    "loop 0\nslave 0\nfps 0\ntiming 0\nbench 0\ntexture_compression 0\nwatch 0\n"
                    % (fps, start, end, size[0], size[1], rtt[0], rtt[1]))
        env = dict(os.environ, SDL_AUDIODRIVER="dummy")
        env.pop("DISPLAY", None)
        command = ["xvfb-run", "-a", "-s", "-screen 0 %dx%dx24" % (max(size[0], 640) + 64, max(size[1], 480) + 64),
                   engine, overlay]
        began = time.time()
        subprocess.run(command, check=True, env=env, stdout=subprocess.DEVNULL)
        return time.time() - began
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("production", nargs="?", default=os.path.join(ROOT, "demos", "second"))
    parser.add_argument("--engine", default=os.path.join(ROOT, "build", "vantor"))
    parser.add_argument("-r", "--fps", type=float, default=30.0)
    parser.add_argument("-s", "--size", default="640x480")
    parser.add_argument("--output-dir", default=None, help="where the video goes (default: a temporary folder)")
    parser.add_argument("--skip-alone", action="store_true", help="only the export (disk use)")
    parser.add_argument("extra", nargs="*", help="more render-video options (after --)")
    args = parser.parse_args()
    production = os.path.abspath(args.production)
    size = tuple(int(x) for x in args.size.split("x"))
    check = os.path.join(os.path.dirname(os.path.abspath(args.engine)), "vantor-check")
    import json
    facts = json.loads(subprocess.run([check, "--json", production], stdout=subprocess.PIPE).stdout)
    config = facts["config"]
    start, end = config["demo_start"], config["demo_end"]
    rtt = (config["gl_rttWidth"], config["gl_rttHeight"])

    print("load average before: %.2f %.2f %.2f" % os.getloadavg(), flush=True)
    alone = None
    if not args.skip_alone:
        alone = engine_alone(args.engine, production, args.fps, size, start, end, rtt)
        print("engine alone (frames thrown away): %.1f s" % alone, flush=True)

    temp_root = tempfile.mkdtemp(prefix="vantor-bench-tmp-")
    out_dir = args.output_dir or tempfile.mkdtemp(prefix="vantor-bench-out-")
    output = os.path.join(out_dir, "bench.mp4")
    peak = [0]
    running = [True]

    def sample():
        while running[0]:
            peak[0] = max(peak[0], tree_bytes(temp_root) + tree_bytes(out_dir))
            time.sleep(0.2)

    sampler = threading.Thread(target=sample, daemon=True)
    sampler.start()
    env = dict(os.environ, TMPDIR=temp_root)
    env.pop("DISPLAY", None)
    began = time.time()
    subprocess.run([sys.executable, os.path.join(ROOT, "tools", "render-video"), production, "-o", output,
                    "-r", str(args.fps), "-s", args.size, "--engine", args.engine] + args.extra,
                   check=True, env=env, stdout=subprocess.DEVNULL)
    export = time.time() - began
    running[0] = False
    sampler.join()
    final = os.path.getsize(output)
    print("whole export: %.1f s" % export)
    if alone:
        print("ratio export / engine alone: %.3f" % (export / alone))
    print("output %.1f MB; largest disk use during the export %.1f MB (%.2f%% of the output)"
          % (final / 1e6, peak[0] / 1e6, 100.0 * peak[0] / final))
    print("load average after: %.2f %.2f %.2f" % os.getloadavg())
    shutil.rmtree(temp_root, ignore_errors=True)
    if not args.output_dir:
        shutil.rmtree(out_dir, ignore_errors=True)


if __name__ == "__main__":
    main()
