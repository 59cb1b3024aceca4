#!/usr/bin/env python3
"""`cpack -G DEB` builds a Debian package that lintian finds no error in.

Its Depends name the libraries the programs link (found by dpkg-shlibdeps)
and what the scripts run; it holds every program under /usr/bin with its
manual page and completion, and vantor-play in it finds the productions
under /usr/share/vantor.

Usage: package_test.py BUILD_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile

PROGRAMS = ["vantor", "vantor-check", "vantor-expr", "vantor-scene", "vantor-remote", "vantor-fontgen",
            "vantor-render-video", "vantor-play"]
# Packages the programs cannot run without, whichever versions dpkg-shlibdeps
# picks: the engine's libraries and the scripts' interpreters.
DEPENDS = ["libsdl2-2.0-0", "libsdl2-mixer-2.0-0", "libglew2.2", "libzzip-0-13", "libfftw3-single3", "libc6",
           "python3", "ffmpeg"]

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def output(args):
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return r.returncode, r.stdout.decode("utf-8", "replace")


def check_package(deb, work):
    _, depends = output(["dpkg-deb", "-f", deb, "Depends"])
    names = {d.strip().split(" ")[0] for d in depends.split(",")}
    for package in DEPENDS:
        check(package in names, "Depends lacks %s: %s" % (package, depends.strip()))
    _, fields = output(["dpkg-deb", "-f", deb, "Package", "Version", "Architecture"])
    check(fields.startswith("Package: vantor\n"), "control fields: " + fields)

    tree = os.path.join(work, "tree")
    code, log = output(["dpkg-deb", "-x", deb, tree])
    check(code == 0, "dpkg-deb -x: " + log)
    for program in PROGRAMS:
        check(os.access(os.path.join(tree, "usr/bin", program), os.X_OK), "no /usr/bin/" + program)
        check(os.path.isfile(os.path.join(tree, "usr/share/man/man1", program + ".1.gz")), "no page for " + program)
        check(os.path.isfile(os.path.join(tree, "usr/share/bash-completion/completions", program)),
              "no completion for " + program)
    code, listed = output([os.path.join(tree, "usr/bin/vantor-play"), "--list"])
    check(code == 0 and listed.split() == ["effects", "first", "second", "shaders"],
          "vantor-play --list in the package: " + listed)

    code, report = output(["lintian", "--fail-on", "error", "--tag-display-limit", "0", deb])
    errors = [line for line in report.splitlines() if line.startswith("E:")]
    check(code == 0 and not errors, "lintian (exit %d):\n%s" % (code, report))


def main():
    build = os.path.realpath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="vantor-package-test-")
    try:
        code, log = output(["cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", work])
        debs = [os.path.join(work, f) for f in os.listdir(work) if f.endswith(".deb")]
        if check(code == 0 and len(debs) == 1, "cpack made %d packages (exit %d):\n%s" % (len(debs), code, log)):
            check_package(debs[0], work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("package_test: " + f, file=sys.stderr)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
