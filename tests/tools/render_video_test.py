#!/usr/bin/env python3
"""tools/render-video keeps picture and sound together.

A production made here: a grey picture, a click track (silence with a 20 ms
click every half second) and an efxHighPassFilter whose threshold follows
`beat`, so the picture flashes bright on every detected beat and is dark
otherwise. Rendered at 25, 30 and 60 frames a second at the production's
size, and at 30 at another size; the frames stream from the engine into
ffmpeg:
- the tool records every frame it announces ("frames N of N");
- in the recorded frames (--keep-frames), each flash starts on the first
  frame past a click;
- in the MP4, each flash starts on the first video frame past the click as
  the MP4's own audio track has it, which holds only while sound and picture
  are within a fraction of a frame of each other (the clicks sit 0.2 to 0.8
  of a frame away from frame boundaries);
- nothing is left behind: the temporary folder is empty again and the
  output's folder holds the video alone.

Usage: render_video_test.py SOURCE_DIR ENGINE
"""

import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

from production_util import LOADING_SECTION, click_track, start_production, tga

from production_util import CLICKS, RATE

END = 3.0


def production(folder, source):
    start_production(folder, source)
    tga(os.path.join(folder, "grey.tga"), 8, 8, (128, 128, 128))
    click_track(os.path.join(folder, "clicks.wav"), END + 1)
    with open(os.path.join(folder, "demo.dsq"), "w") as f:
        f.write("demo_end %g\ngl_width 320\ngl_height 240\nsound 1\n\n" % END + LOADING_SECTION +
                "[sound]\nstart 0\nend 100\nstring clicks.wav\n\n"
                "[background]\nstart 0\nend 100\nlayer 1\nstring grey.tga\n\n"
                "[efxHighPassFilter]\nstart 0\nend 100\nlayer 2\n"
                "string red=1-beat;green=1-beat;\nstring blue=1-beat;accum=2;\n")


def first_frame_after(t, fps):
    """Index of the first frame whose time k / fps is past t."""
    return int(math.floor(t * fps)) + 1


def flash_starts(levels):
    """Frames where the brightness jumps up from dark."""
    return [k for k in range(1, len(levels)) if levels[k] > 100 and levels[k - 1] < levels[k] - 60] + \
        ([0] if levels and levels[0] > 100 else [])


def tga_level(path):
    with open(path, "rb") as f:
        head = f.read(18)
        id_len, _, kind = head[0], head[1], head[2]
        w, h, bpp = struct.unpack("<HHB", head[12:17])
        if kind != 2:
            raise SystemExit("unexpected TGA kind %d in %s" % (kind, path))
        f.read(id_len)
        data = f.read(w * h * (bpp // 8))
    step = bpp // 8
    # The middle row: inside the letterboxed picture.
    row = (h // 2) * w * step
    pixels = data[row:row + w * step]
    return sum(pixels[i + 1] for i in range(0, len(pixels), step)) / w


def mp4_levels(path, w, h):
    raw = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "gray", "-"],
                         check=True, stdout=subprocess.PIPE).stdout
    size = w * h
    levels = []
    for k in range(len(raw) // size):
        row = raw[k * size + (h // 2) * w:k * size + (h // 2 + 1) * w]
        levels.append(sum(row) / w)
    return levels


def mp4_clicks(path):
    raw = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", path, "-f", "s16le", "-ac", "1", "-ar", str(RATE), "-"],
                         check=True, stdout=subprocess.PIPE).stdout
    samples = struct.unpack("<%dh" % (len(raw) // 2), raw)
    onsets, quiet_until = [], 0
    for i, s in enumerate(samples):
        if abs(s) > 8000 and i >= quiet_until:
            onsets.append(i / RATE)
            quiet_until = i + int(0.2 * RATE)
    return onsets


def check(condition, message):
    if not condition:
        raise AssertionError(message)


RUNS = [  # fps, size (None: the production's 320x240), keep the recorded frames
    (25, None, True),
    (30, None, False),
    (60, None, True),
    (30, (480, 270), False),
]


def main():
    source, engine = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="vantor-rv-test-")
    try:
        prod = os.path.join(work, "clicks")
        production(prod, source)
        temp = os.path.join(work, "tmp")
        os.mkdir(temp)
        env = dict(os.environ, TMPDIR=temp)
        for fps, size, keep in RUNS:
            w, h = size or (320, 240)
            name = "%d fps %dx%d" % (fps, w, h)
            videos = os.path.join(work, "videos")
            os.mkdir(videos)
            out = os.path.join(videos, "out.mp4")
            frames = os.path.join(work, "frames%d" % fps)
            command = [sys.executable, os.path.join(source, "tools", "render-video"), prod,
                       "-o", out, "-r", str(fps), "--engine", engine]
            if size:
                command += ["-s", "%dx%d" % size]
            if keep:
                command += ["--keep-frames", frames]
            run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
            check(run.returncode == 0, run.stdout)
            counts = re.findall(r"frames (\d+) of (\d+), rendered", run.stdout)
            check(counts and counts[-1][0] == counts[-1][1], "frame count: %s" % run.stdout)
            expected_frames = int(END * fps) + 1
            check(int(counts[-1][0]) == expected_frames, "%s frames, want %d" % (counts[-1][0], expected_frames))
            check(os.listdir(temp) == [], "%s: left in the temporary folder: %s" % (name, os.listdir(temp)))
            check(os.listdir(videos) == ["out.mp4"], "%s: the output folder holds %s" % (name, os.listdir(videos)))

            if keep:
                names = sorted(os.listdir(frames))
                check(len(names) == expected_frames, "%s: %d frames kept" % (name, len(names)))
                recorded = [tga_level(os.path.join(frames, n)) for n in names]
                want = [first_frame_after(c, fps) for c in CLICKS]
                got = flash_starts(recorded)
                check(got == want, "%s: recorded flashes at frames %s, clicks want %s (levels %s)"
                      % (name, got, want, [int(x) for x in recorded]))

            heard = mp4_clicks(out)
            check(len(heard) == len(CLICKS), "%s: clicks heard in the video at %s" % (name, heard))
            for heard_at, c in zip(heard, CLICKS):
                check(abs(heard_at - c) < 0.25 / fps, "%s: click at %.4f s heard at %.4f s" % (name, c, heard_at))
            seen = flash_starts(mp4_levels(out, w, h))
            want_seen = [first_frame_after(t, fps) for t in heard]
            check(seen == want_seen, "%s: video flashes at frames %s, its audio's clicks want %s"
                  % (name, seen, want_seen))
            print("%s: %d frames; flashes at %s; clicks heard at %s"
                  % (name, expected_frames, seen, ["%.4f" % t for t in heard]))
            shutil.rmtree(videos)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
