#!/usr/bin/env python3
"""tools/render-video's smooth edges and motion blur, checked on pixels of
lossless exports (FFV1 in .mkv keeps every pixel as rendered).

- Supersampling: a white square turned by 30 degrees on black. Exported as
  it is, its edges are hard (no pixel between black and white); with
  --supersample 2 and 3 the edge pixels take intermediate colours, and the
  square keeps its place and size (the same amount of white in the picture).
- Motion blur: a narrow white bar crossing the picture. Exported at 10 frames
  a second with --subframes 4 --shutter 0.5, frame k must be the mean of 4
  sub-frames at k/10 + j/80 (j = 0..3), each drawn as a frame of its own. An
  export at 80 frames a second without blur draws frames at the same times,
  n/80. A section's exec sees its local time as of the frame drawn before
  (the bar of frame n stands where time (n - 1)/80 puts it), so sub-frame
  j > 0 draws what sharp frame 8k + j draws, and sub-frame 0, drawn after
  the previous frame's last sub-frame at (8k - 5)/80, what sharp frame
  8k - 4 draws (frame 0 for k = 0).

Usage: render_smooth_test.py SOURCE_DIR ENGINE
"""

import os
import shutil
import subprocess
import sys
import tempfile

from production_util import LOADING_SECTION, start_production, tga

W, H = 160, 120


def production(folder, source, spline_keys):
    start_production(folder, source)
    tga(os.path.join(folder, "white.tga"), 8, 8, (255, 255, 255))
    with open(os.path.join(folder, "move.spl"), "w") as f:
        f.write("\n".join(spline_keys) + "\n")
    with open(os.path.join(folder, "demo.dsq"), "w") as f:
        f.write("demo_end 1\ngl_width %d\ngl_height %d\nsound 0\n\n" % (W, H) + LOADING_SECTION +
                "[background]\nstart 0\nend 100\nlayer 1\nstring black.tga\n\n"
                "[image2D]\nstart 0\nend 2\nlayer 2\nstring white.tga\nspline move.spl\n\n")


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def export(source, engine, prod, out, extra):
    run = subprocess.run([sys.executable, os.path.join(source, "tools", "render-video"), prod, "-o", out,
                          "--engine", engine] + extra,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    check(run.returncode == 0, run.stdout)
    raw = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", out, "-f", "rawvideo", "-pix_fmt", "gray", "-"],
                         check=True, stdout=subprocess.PIPE).stdout
    return [raw[k:k + W * H] for k in range(0, len(raw), W * H)]


def check_supersample(source, engine, work):
    prod = os.path.join(work, "square")
    production(prod, source, ["1 1 30 0 0", "1 1 30 0 0"])
    results = {}
    for n in (1, 2, 3):
        frame = export(source, engine, prod, os.path.join(work, "square%d.mkv" % n),
                       ["-r", "10", "--end", "0.1"] + (["--supersample", str(n)] if n > 1 else []))[0]
        between = sum(1 for v in frame if 16 < v < 240)
        white = sum(frame) / 255.0
        results[n] = (between, white)
        print("supersample %d: %d edge pixels between black and white, %.1f pixels' worth of white"
              % (n, between, white))
    check(results[1][0] == 0, "without supersampling the edges are hard: %d pixels between" % results[1][0])
    for n in (2, 3):
        check(results[n][0] >= 100, "--supersample %d: only %d pixels between black and white" % (n, results[n][0]))
        check(abs(results[n][1] - results[1][1]) < 0.03 * results[1][1],
              "--supersample %d moves or resizes the square: %.1f against %.1f" % (n, results[n][1], results[1][1]))


def check_motion_blur(source, engine, work):
    prod = os.path.join(work, "bar")
    production(prod, source, ["0.05 2 0 -1.6 0", "0.05 2 0 1.6 0"])
    blurred = export(source, engine, prod, os.path.join(work, "blurred.mkv"),
                     ["-r", "10", "--subframes", "4", "--shutter", "0.5"])
    sharp = export(source, engine, prod, os.path.join(work, "sharp.mkv"), ["-r", "80", "--end", "1.05"])
    check(len(blurred) == 11, "%d blurred frames" % len(blurred))
    check(len(sharp) >= 84, "%d sharp frames" % len(sharp))
    levels = set()
    for k, frame in enumerate(blurred):
        subs = [sharp[max(8 * k - 4, 0)]] + [sharp[8 * k + j] for j in range(1, 4)]
        mean = [(a + b + c + d + 2) // 4 for a, b, c, d in zip(*subs)]
        worst = max(abs(x - y) for x, y in zip(frame, mean))
        # The same times reached by two sums in double precision may round
        # to neighbouring floats: one sub-frame's pixel may fall the other
        # way at an edge, a quarter of full white in the mean.
        off = sum(1 for x, y in zip(frame, mean) if abs(x - y) > 2)
        check(worst <= 66 and off <= H, "frame %d is not the mean of its sub-frames: %d pixels off, worst by %d"
              % (k, off, worst))
        levels.update(frame[(H // 2) * W:(H // 2 + 1) * W])
    # A moving bar blurred over 4 sub-frames leaves steps of a quarter.
    steps = sorted(v for v in levels if 16 < v < 240)
    check(any(abs(v - 64) <= 3 for v in steps) and any(abs(v - 191) <= 3 for v in steps),
          "no quarter and three-quarter steps in the blurred bar: %s" % steps)
    print("motion blur: %d frames, each the mean of its 4 sub-frames; levels between: %s"
          % (len(blurred), steps))


def main():
    source, engine = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="vantor-rs-test-")
    try:
        check_supersample(source, engine, work)
        check_motion_blur(source, engine, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
