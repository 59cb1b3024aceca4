#!/usr/bin/env python3
"""tools/render-video writes the format the output's name asks for, and
refuses, with a message and no file, what it cannot write.

A production made here: 1 second of a grey picture at 160x120 with a click
track. Each format is exported at 25 frames a second and probed with ffprobe:
video codec, size, frame rate, frame count, duration and the sound's codec.
Then the refusals: names and options that make no format, an ffmpeg without
the encoder asked for (a wrapper hiding it from the encoder list), a failing
encoder (ffmpeg stopped by the file size limit, as a full disk would stop
it) and an export interrupted half-way by Ctrl+C: each exits non-zero, says
why, and leaves nothing under the output's name, nor a temporary file beside
it.

Usage: render_formats_test.py SOURCE_DIR ENGINE
"""

import json
import os
import re
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

from production_util import LOADING_SECTION, click_track, start_production, tga

FPS = 25
END = 1.0
FRAMES = int(END * FPS) + 1

# Output name, extra options, video codec, pixel format, sound codec.
FORMATS = [
    ("a.mp4", [], "h264", "yuv420p", "aac"),
    ("b.mp4", ["--codec", "h265"], "hevc", "yuv420p", "aac"),
    ("c.webm", [], "vp9", "yuv420p", "opus"),
    ("d.webm", ["--codec", "av1"], "av1", "yuv420p", "opus"),
    ("e.mov", [], "prores", "yuv422p10le", "pcm_s16le"),
    ("f.mkv", [], "ffv1", "bgr0", "flac"),
]

# Output name, extra options, words the message must hold.
REFUSED = [
    ("x.avi", [], "cannot tell the format of"),
    ("frames/%05d.tga", [], "written as PNG pictures"),
    ("x.mkv", ["--codec", "h265"], "--codec h265 cannot go into a .mkv file"),
    ("x.mov", ["--crf", "20"], "--crf does not apply to ProRes"),
    ("x.mp4", ["--shutter", "0.5"], "--shutter needs --subframes"),
    ("x.mp4", ["--size", "16000x9000", "--supersample", "2"], "the renderer's limit is 16384"),
]


def production(folder, source, seconds):
    start_production(folder, source)
    tga(os.path.join(folder, "grey.tga"), 8, 8, (128, 128, 128))
    click_track(os.path.join(folder, "clicks.wav"), seconds + 1)
    with open(os.path.join(folder, "demo.dsq"), "w") as f:
        f.write("demo_end %g\ngl_width 160\ngl_height 120\n\n" % seconds + LOADING_SECTION +
                "[sound]\nstart 0\nend 100\nstring clicks.wav\n\n"
                "[background]\nstart 0\nend 100\nlayer 1\nstring grey.tga\n\n")


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def probe(path):
    run = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-show_streams", "-show_format",
                          "-of", "json", path], stdout=subprocess.PIPE, check=True, text=True)
    return json.loads(run.stdout)


def render(source, engine, prod, out, extra, env=None, **kw):
    command = [sys.executable, os.path.join(source, "tools", "render-video"), prod, "-o", out,
               "-r", str(FPS), "--engine", engine] + extra
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          env=env, **kw)


def leftovers(folder):
    return sorted(n for n in os.listdir(folder))


def check_formats(source, engine, prod, work):
    for name, extra, vcodec, pix_fmt, acodec in FORMATS:
        out = os.path.join(work, name)
        run = render(source, engine, prod, out, extra)
        check(run.returncode == 0, "%s: %s" % (name, run.stdout))
        info = probe(out)
        video = [s for s in info["streams"] if s["codec_type"] == "video"]
        audio = [s for s in info["streams"] if s["codec_type"] == "audio"]
        check(len(video) == 1 and len(audio) == 1, "%s: streams %s" % (name, info["streams"]))
        v = video[0]
        got = (v["codec_name"], v["width"], v["height"], v["pix_fmt"], v["r_frame_rate"], int(v["nb_read_frames"]))
        check(got == (vcodec, 160, 120, pix_fmt, "%d/1" % FPS, FRAMES), "%s: video %s" % (name, got))
        duration = float(info["format"]["duration"])
        check(abs(duration - FRAMES / FPS) < 0.05, "%s: lasts %.3f s" % (name, duration))
        check(audio[0]["codec_name"] == acodec, "%s: sound %s" % (name, audio[0]["codec_name"]))
        print("%s: %s %dx%d %s %s, %d frames, %.3f s, sound %s" % ((name,) + got[:5] + (got[5], duration, acodec)))

    # A PNG sequence, its music beside it.
    frames = os.path.join(work, "frames")
    run = render(source, engine, prod, os.path.join(frames, "%05d.png"), [])
    check(run.returncode == 0, "png: %s" % run.stdout)
    names = leftovers(frames)
    want = ["%05d.png" % k for k in range(FRAMES)] + ["audio.wav"]
    check(names == want, "png: the folder holds %s" % names)
    info = probe(os.path.join(frames, "00000.png"))
    v = info["streams"][0]
    check((v["codec_name"], v["width"], v["height"]) == ("png", 160, 120), "png: %s" % v)
    sound = probe(os.path.join(frames, "audio.wav"))
    check(sound["streams"][0]["codec_name"] == "pcm_s16le", "png: sound %s" % sound["streams"][0])
    check(abs(float(sound["format"]["duration"]) - FRAMES / FPS) < 0.01, "png: sound %s" % sound["format"])
    print("frames/%%05d.png: %d pictures 160x120 and audio.wav" % FRAMES)


def check_refusals(source, engine, prod, work):
    folder = os.path.join(work, "refused")
    os.mkdir(folder)
    for name, extra, words in REFUSED:
        run = render(source, engine, prod, os.path.join(folder, name), extra)
        check(run.returncode == 1 and words in run.stdout, "%s %s: exit %d, %s" % (name, extra, run.returncode,
                                                                                    run.stdout))
        check(leftovers(folder) == [], "%s: left %s" % (name, leftovers(folder)))
        print("%s %s: refused (%s)" % (name, " ".join(extra), run.stdout.strip().splitlines()[-1]))

    # An ffmpeg without VP9: a wrapper that hides it from the encoder list.
    fake = os.path.join(work, "fake-bin")
    os.mkdir(fake)
    real = shutil.which("ffmpeg")
    with open(os.path.join(fake, "ffmpeg"), "w") as f:
        f.write("#!/bin/sh\nif [ \"$2\" = -encoders ]; then %s \"$@\" | grep -v libvpx-vp9; exit 0; fi\n"
                "exec %s \"$@\"\n" % (real, real))
    os.chmod(os.path.join(fake, "ffmpeg"), stat.S_IRWXU)
    env = dict(os.environ, PATH=fake + os.pathsep + os.environ["PATH"])
    run = render(source, engine, prod, os.path.join(folder, "x.webm"), [], env=env)
    check(run.returncode == 1 and "ffmpeg has no 'libvpx-vp9' encoder" in run.stdout, run.stdout)
    check(leftovers(folder) == [], "no VP9: left %s" % leftovers(folder))
    print("x.webm without libvpx-vp9: %s" % run.stdout.strip().splitlines()[-1])

    # ffmpeg stopped while writing: the file size limit stands in for a full disk.
    def small_files():
        resource.setrlimit(resource.RLIMIT_FSIZE, (20000, 20000))

    run = render(source, engine, prod, os.path.join(folder, "x.mov"), [], preexec_fn=small_files)
    check(run.returncode == 1 and "file size limit" in run.stdout, run.stdout)
    check(leftovers(folder) == [], "size limit: left %s" % leftovers(folder))
    print("x.mov over the size limit: %s" % run.stdout.strip().splitlines()[-1])


def check_interrupted(source, engine, work):
    long_prod = os.path.join(work, "long")
    production(long_prod, source, 60)
    folder = os.path.join(work, "stopped")
    os.mkdir(folder)
    command = [sys.executable, os.path.join(source, "tools", "render-video"), long_prod,
               "-o", os.path.join(folder, "x.mp4"), "-r", str(FPS), "--engine", engine]
    p = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    seen = b""
    # Wait until frames are coming, then press Ctrl+C.
    deadline = time.time() + 120
    os.set_blocking(p.stdout.fileno(), False)
    while time.time() < deadline and not re.search(rb"frames [1-9]\d* of", seen):
        time.sleep(0.2)
        seen += p.stdout.read() or b""
        check(p.poll() is None, "the export ended early: %s" % seen)
    check(re.search(rb"frames [1-9]\d* of", seen), "no progress: %s" % seen)
    check(leftovers(folder) != [], "nothing was being written")
    p.send_signal(signal.SIGINT)
    p.wait(timeout=60)
    os.set_blocking(p.stdout.fileno(), True)
    seen += p.stdout.read()
    check(p.returncode == 130 and b"interrupted (Ctrl+C)" in seen, "exit %d: %s" % (p.returncode, seen))
    check(leftovers(folder) == [], "interrupted: left %s" % leftovers(folder))
    print("interrupted: %s" % seen.decode().strip().splitlines()[-1])


def main():
    source, engine = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="vantor-rf-test-")
    try:
        prod = os.path.join(work, "grey")
        production(prod, source, END)
        check_formats(source, engine, prod, work)
        check_refusals(source, engine, prod, work)
        check_interrupted(source, engine, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
