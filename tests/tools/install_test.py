#!/usr/bin/env python3
"""Vantor installed into a temporary prefix works from there alone.

`cmake --install` puts every program, the bundled productions, a manual page
and the bash completion of every program in the prefix. Then, with the source
tree and the build folder hidden (an empty folder mounted over each, in a
mount namespace of its own), the installed programs run from a folder
elsewhere: every one answers --version, --help and a wrong option; the engine
plays a production and records its frames; vantor-check checks one;
vantor-render-video writes an MP4 and vantor-play finds a bundled production
by its name; every installed manual page is clean under `man --warnings`; the
completion offers options, folders and bundled productions.

Usage: install_test.py SOURCE_DIR BUILD_DIR
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

PRODUCTIONS = ["effects", "first", "second", "shaders"]

# Every installed program, and a wrong command line for it: the arguments,
# the exit status and the help option its one-line message points to.
PROGRAMS = {
    "vantor": (["--bogus"], 2, "vantor --help"),
    "vantor-check": (["--bogus"], 2, "vantor-check --help"),
    "vantor-expr": (["-s"], 2, "vantor-expr -h"),
    "vantor-scene": (["--bogus"], 2, "vantor-scene --help"),
    "vantor-remote": (["--bogus"], 3, "vantor-remote --help"),
    "vantor-fontgen": (["--bogus"], 2, "vantor-fontgen --help"),
    "vantor-studio": (["--bogus"], 2, "vantor-studio --help"),
    "vantor-render-video": (["--bogus"], 2, "vantor-render-video --help"),
    "vantor-play": (["--bogus"], 2, "vantor-play --help"),
}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def run(args, **kwargs):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)


def text(result):
    return (result.stdout + result.stderr).decode("utf-8", "replace")


def check_layout(prefix):
    """Every program has its manual page and completion; the productions,
    the script format's page and the package documents are there."""
    bin_dir = os.path.join(prefix, "bin")
    check(sorted(os.listdir(bin_dir)) == sorted(PROGRAMS), "bin/ holds %s" % sorted(os.listdir(bin_dir)))
    for program in PROGRAMS:
        check(os.access(os.path.join(bin_dir, program), os.X_OK), "bin/%s is not executable" % program)
        check(os.path.isfile(os.path.join(prefix, "share/man/man1", program + ".1.gz")), "no manual page for " + program)
        check(os.path.isfile(os.path.join(prefix, "share/bash-completion/completions", program)),
              "no bash completion for " + program)
    check(os.path.isfile(os.path.join(prefix, "share/man/man5/vantor-script.5.gz")), "no vantor-script(5)")
    for production in PRODUCTIONS:
        check(os.path.isfile(os.path.join(prefix, "share/vantor/demos", production, "data/fonts/font.tga")),
              "production %s not installed" % production)
    for doc in ("copyright", "changelog.gz"):
        check(os.path.isfile(os.path.join(prefix, "share/doc/vantor", doc)), "no share/doc/vantor/" + doc)


def check_options(version):
    for program, (wrong, status, hint) in PROGRAMS.items():
        r = run([program, "--version"])
        check(r.returncode == 0 and r.stdout.decode() == "%s %s\n" % (program, version),
              "%s --version: %d %r, expected '%s %s'" % (program, r.returncode, text(r), program, version))
        r = run([program, "--help"])
        check(r.returncode == 0 and r.stdout.decode().startswith("usage: " + program),
              "%s --help: %d %r" % (program, r.returncode, text(r)[:200]))
        r = run([program] + wrong)
        err = r.stderr.decode()
        check(r.returncode == status and err.count("\n") == 1 and err.startswith(program + ": ")
              and err.rstrip().endswith("see " + hint) and not r.stdout,
              "%s %s: exit %d, %r; expected %d and one line pointing to '%s'"
              % (program, " ".join(wrong), r.returncode, text(r), status, hint))


def overlay(production, folder, script):
    """The production seen through symbolic links, with one more script."""
    os.mkdir(folder)
    for name in os.listdir(production):
        os.symlink(os.path.join(production, name), os.path.join(folder, name))
    with open(os.path.join(folder, "~test.dsq"), "w") as f:
        f.write(script)


def video_frames(path):
    r = run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
             "stream=nb_read_frames", "-of", "csv=p=0", path])
    return int(r.stdout) if r.returncode == 0 and r.stdout.strip().isdigit() else -1


def check_programs(prefix, work):
    demos = os.path.join(prefix, "share/vantor/demos")

    # The engine plays one second of the first production, recording at 10
    # frames a second.
    played = os.path.join(work, "played")
    overlay(os.path.join(demos, "first"), played,
            "demo_start 2\ndemo_end 3\nsound 0\nrecord 1\nrecord_fps 10\ngl_width 160\ngl_height 120\n")
    r = run(["vantor", played], env=dict(os.environ, SDL_AUDIODRIVER="dummy"), timeout=300)
    frames = sorted(os.listdir(os.path.join(played, "video"))) if os.path.isdir(os.path.join(played, "video")) else []
    check(r.returncode == 0 and len(frames) in (10, 11),
          "vantor on the first production: exit %d, %d frames\n%s" % (r.returncode, len(frames), text(r)))

    # vantor-check: the bundled production is clean; a missing picture is found.
    r = run(["vantor-check", os.path.join(demos, "second")])
    check(r.returncode == 0 and "no problem found" in r.stdout.decode(), "vantor-check second: " + text(r))
    broken = os.path.join(work, "broken")
    overlay(os.path.join(demos, "first"), broken, "[image]\nstart 0\nend 1\nstring data/pics/none.png\n")
    r = run(["vantor-check", broken])
    check(r.returncode == 1 and "./~test.dsq:1: picture 'data/pics/none.png' not found" in r.stdout.decode(),
          "vantor-check on a missing picture: exit %d, %s" % (r.returncode, text(r)))

    # vantor-render-video writes an MP4 with the music; vantor-play, without
    # a display, finds a bundled production by its name and renders it into
    # the current folder.
    video = os.path.join(work, "rendered.mp4")
    r = run(["vantor-render-video", os.path.join(demos, "first"), "--start", "2", "--end", "3", "-r", "10",
             "-s", "160x120", "-o", video], env=dict(os.environ, SDL_AUDIODRIVER="dummy"), timeout=300)
    check(r.returncode == 0 and video_frames(video) in (10, 11),
          "vantor-render-video: exit %d, %d frames\n%s" % (r.returncode, video_frames(video), text(r)))
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    r = run(["vantor-play", "--list"])
    check(r.stdout.decode().split() == PRODUCTIONS, "vantor-play --list: " + text(r))
    r = run(["vantor-play", "first", "--start", "2", "--end", "2.5", "-r", "10", "-s", "160x120", "--no-sound"],
            cwd=work, env=env, timeout=300)
    video = os.path.join(work, "first.mp4")
    check(r.returncode == 0 and video_frames(video) in (5, 6),
          "vantor-play first: exit %d, %d frames\n%s" % (r.returncode, video_frames(video), text(r)))

    # The smaller tools.
    font = os.path.join(work, "font.tga")
    r = run(["vantor-fontgen", font])
    with open(font, "rb") as a, open(os.path.join(demos, "first/data/fonts/font.tga"), "rb") as b:
        check(r.returncode == 0 and a.read() == b.read(), "vantor-fontgen: the font differs from the shipped one")
    r = run(["vantor-scene", os.path.join(demos, "second/data/scenes/fels.3ds")])
    check(r.returncode == 0 and "object" in r.stdout.decode(), "vantor-scene: " + text(r))
    r = run(["vantor-expr", "x = 1 + 2;"])
    check(r.returncode == 0 and "result 3\n" in r.stdout.decode(), "vantor-expr: " + text(r))


def check_manual_pages(prefix):
    pages = []
    for section in ("man1", "man5"):
        folder = os.path.join(prefix, "share/man", section)
        pages += [os.path.join(folder, name) for name in sorted(os.listdir(folder))]
    check(len(pages) == len(PROGRAMS) + 1, "%d manual pages installed" % len(pages))
    for page in pages:
        r = run(["man", "--warnings", "-l", page], env=dict(os.environ, MANWIDTH="80"))
        check(r.returncode == 0 and not r.stderr and r.stdout, "man --warnings %s: %s" % (page, r.stderr.decode()))


# (command line, what the completion must offer, what it must not)
COMPLETIONS = [
    ("vantor-check --v", ["--version"], []),
    ("vantor-render-video --out", ["--output"], []),
    ("vantor-remote section set", ["setStartTime", "setEndTime", "setLayer"], []),
    ("vantor prod", ["prodA/"], ["prod.txt"]),
    ("vantor-play fi", ["first"], []),
    ("vantor-play sec", ["second"], []),
    ("vantor-play first -o ", ["my.mp4", "myfolder/"], ["prod.txt"]),
]


def check_completion(prefix, work):
    folder = os.path.join(work, "completion")
    os.makedirs(os.path.join(folder, "prodA"))
    os.makedirs(os.path.join(folder, "myfolder"))
    for name in ("prod.txt", "my.mp4"):
        open(os.path.join(folder, name), "w").close()
    completions = os.path.join(prefix, "share/bash-completion/completions")
    for line, offered, refused in COMPLETIONS:
        words = line.split(" ")
        script = ("source /usr/share/bash-completion/bash_completion\n"
                  "source %s\n"
                  "COMP_LINE='%s'; COMP_POINT=${#COMP_LINE}; COMP_WORDS=(%s); COMP_CWORD=%d\n"
                  "_vantor_complete %s '%s' '%s'\n"
                  "printf '%%s\\n' \"${COMPREPLY[@]}\"\n"
                  % (os.path.join(completions, words[0]), line, " ".join("'%s'" % w for w in words),
                     len(words) - 1, words[0], words[-1], words[-2]))
        r = run(["bash", "-c", script], cwd=folder)
        # Folders come back without their slash; compopt adds it on screen.
        got = [w.rstrip("/") for w in r.stdout.decode().split("\n") if w]
        check(all(w.rstrip("/") in got for w in offered) and not any(w.rstrip("/") in got for w in refused),
              "completing '%s' offers %s; expected %s and not %s (%s)" % (line, got, offered, refused,
                                                                           r.stderr.decode()))


def hidden(source, build, prefix, work, version):
    """The checks, in the mount namespace where the trees are hidden."""
    for tree in (build, source):
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "vantor-hidden", tree], check=True)
        check(os.listdir(tree) == [], "%s is still visible" % tree)
    os.environ["PATH"] = os.path.join(prefix, "bin") + ":/usr/local/bin:/usr/bin:/bin"
    os.chdir(work)
    check_options(version)
    check_programs(prefix, work)
    check_manual_pages(prefix)
    check_completion(prefix, work)


def main():
    if sys.argv[1] == "--hidden":
        hidden(*sys.argv[2:7])
    else:
        source, build = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2])
        work = tempfile.mkdtemp(prefix="vantor-install-test-")
        try:
            prefix = os.path.join(work, "prefix")
            r = run(["cmake", "--install", build, "--prefix", prefix])
            if not check(r.returncode == 0, "cmake --install failed:\n" + text(r)):
                return finish()
            check_layout(prefix)
            version = run([os.path.join(build, "vantor"), "--version"]).stdout.decode().strip()
            version = version[len("vantor "):]
            # Root needs only a mount namespace; anyone else maps themself to
            # root in a user namespace of their own.
            unshare = ["unshare", "--mount"] + ([] if os.getuid() == 0 else ["--map-root-user"])
            r = subprocess.run(unshare + [sys.executable, os.path.abspath(__file__), "--hidden", source, build,
                                          prefix, work, version])
            check(r.returncode == 0, "the checks with the trees hidden failed (above)")
        finally:
            shutil.rmtree(work, ignore_errors=True)
    finish()


def finish():
    for f in failures:
        print("install_test: " + f, file=sys.stderr)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
