#!/usr/bin/env python3
"""tools/play works from any folder.

Run from a folder outside the repository with a relative production path and
no display, it renders the production (2 seconds of it at 10 frames a second)
and writes the MP4, named after the production, into that folder: a red
picture over the whole frame, 20 or 21 frames.

Usage: play_test.py SOURCE_DIR BUILD_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile

from production_util import LOADING_SECTION, start_production, tga


def fail(message):
    print("play_test: " + message, file=sys.stderr)
    sys.exit(1)


def production(folder, source):
    start_production(folder, source)
    tga(os.path.join(folder, "red.tga"), 8, 8, (255, 0, 0))
    with open(os.path.join(folder, "demo.dsq"), "w") as f:
        f.write("demo_end 10\ngl_width 160\ngl_height 120\nsound 0\n\n" + LOADING_SECTION +
                "[background]\nstart 0\nend 100\nlayer 1\nstring red.tga\n")


def main():
    source, build = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="vantor-play-test-")
    try:
        caller = os.path.join(work, "elsewhere")
        production(os.path.join(caller, "prods", "redprod"), source)
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        env["VANTOR_BUILD_DIR"] = build
        env["SDL_AUDIODRIVER"] = "dummy"
        run = subprocess.run([os.path.join(source, "tools", "play"), "prods/redprod", "--end", "2", "-r", "10"],
                             cwd=caller, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        log = run.stdout.decode("utf-8", "replace")
        if run.returncode != 0:
            fail("tools/play exited with %d:\n%s" % (run.returncode, log))
        video = os.path.join(caller, "redprod.mp4")
        if not os.path.isfile(video):
            fail("no redprod.mp4 in the calling folder; it holds %s\n%s" % (sorted(os.listdir(caller)), log))
        if os.path.exists(os.path.join(source, "redprod.mp4")):
            fail("the video landed in the repository")
        raw = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", video, "-f", "rawvideo", "-pix_fmt", "rgb24",
                              "-"], stdout=subprocess.PIPE, check=True).stdout
        frame_size = 160 * 120 * 3
        frames = len(raw) // frame_size
        if frames not in (20, 21):
            fail("%d frames in the video, expected 2 s at 10 frames a second" % frames)
        middle = raw[(frames // 2) * frame_size + (60 * 160 + 80) * 3:][:3]
        r, g, b = middle[0], middle[1], middle[2]
        if not (r > 200 and g < 60 and b < 60):
            fail("the middle of the video is %d,%d,%d, not red" % (r, g, b))
        print("play_test: %d red frames in %s" % (frames, video))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
