#!/bin/sh
# Records the effects production at four frames a second and keeps the frame
# from the middle of every one-second slot as one small PNG per effect in
# docs/effects/. Needs build/vantor, xvfb-run and ffmpeg.
# Usage: demos/effects/make_docs.sh (from the source root).
set -e
root=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r demos/effects/. "$work"
mkdir -p "$work/video"
printf 'record 1\nrecord_fps 4\ntexture_compression 0\n' > "$work/record.dsq"
xvfb-run -a -s "-screen 0 1024x768x24" "$root/build/vantor" "$work"
mkdir -p docs/effects
i=0
for name in boxblur glow highpass radialblur radialglow accum motionblur motionblur-accum blackwhite color \
            fader inverse fog viewport; do
    # Slot i runs from i to i + 1 s; frame k is drawn at (k - 1) / 4 s.
    frame=$(printf '%08d' $((4 * i + 3)))
    ffmpeg -loglevel error -y -i "$work/video/$frame.tga" -vf "crop=640:360:0:60,scale=320:180" \
        "docs/effects/$name.png"
    i=$((i + 1))
done
