#!/usr/bin/env python3
"""tools/render-video keeps picture and sound together.

A production made here: a grey picture, a click track (silence with a 20 ms
click every half second) and an efxHighPassFilter whose threshold follows
`beat`, so the picture flashes bright on every detected beat and is dark
otherwise. Rendered at 25 and at 60 frames a second:
- the tool records every frame it announces ("frames N of N");
- in the recorded frames, each flash starts on the first frame past a click;
- in the MP4, each flash starts on the first video frame past the click as
  the MP4's own audio track has it, which holds only while sound and picture
  are within a fraction of a frame of each other (the clicks sit 0.2 to 0.8
  of a frame away from frame boundaries).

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

from production_util import LOADING_SECTION, start_production, tga

RATE = 44100
CLICKS = [0.27 + 0.5 * i for i in range(6)]  # seconds
END = 3.0


def click_track(path, seconds):
    samples = [0] * int(seconds * RATE)
    for c in CLICKS:
        at = int(round(c * RATE))
        for i in range(int(0.02 * RATE)):
            if at + i < len(samples):
                samples[at + i] = int(30000 * math.sin(2 * math.pi * 2000 * i / RATE))
    data = b"".join(struct.pack("<hh", s, s) for s in samples)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt ")
        f.write(struct.pack("<IHHIIHH", 16, 1, 2, RATE, RATE * 4, 4, 16))
        f.write(b"data" + struct.pack("<I", len(data)) + data)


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


def main():
    source, engine = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="vantor-rv-test-")
    try:
        prod = os.path.join(work, "clicks")
        production(prod, source)
        for fps in (25, 60):
            out = os.path.join(work, "out%d.mp4" % fps)
            frames = os.path.join(work, "frames%d" % fps)
            run = subprocess.run([sys.executable, os.path.join(source, "tools", "render-video"), prod,
                                  "-o", out, "-r", str(fps), "--engine", engine, "--keep-frames", frames],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            check(run.returncode == 0, run.stdout)
            counts = re.findall(r"frames (\d+) of (\d+), rendered", run.stdout)
            check(counts and counts[-1][0] == counts[-1][1], "frame count: %s" % run.stdout)
            expected_frames = int(END * fps) + 1
            check(int(counts[-1][0]) == expected_frames, "%s frames, want %d" % (counts[-1][0], expected_frames))

            names = sorted(os.listdir(frames))
            recorded = [tga_level(os.path.join(frames, n)) for n in names]
            want = [first_frame_after(c, fps) for c in CLICKS]
            got = flash_starts(recorded)
            check(got == want, "%d fps recorded flashes at frames %s, clicks want %s (levels %s)"
                  % (fps, got, want, [int(x) for x in recorded]))

            heard = mp4_clicks(out)
            check(len(heard) == len(CLICKS), "%d fps: clicks heard in the video at %s" % (fps, heard))
            for h, c in zip(heard, CLICKS):
                check(abs(h - c) < 0.25 / fps, "%d fps: click at %.4f s heard at %.4f s" % (fps, c, h))
            seen = flash_starts(mp4_levels(out, 320, 240))
            want_seen = [first_frame_after(h, fps) for h in heard]
            check(seen == want_seen, "%d fps: video flashes at frames %s, its audio's clicks want %s"
                  % (fps, seen, want_seen))
            print("%d fps: %d frames; flashes at %s; clicks heard at %s" % (fps, len(names), got,
                                                                            ["%.4f" % h for h in heard]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
