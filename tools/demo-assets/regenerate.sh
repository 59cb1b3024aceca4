#!/usr/bin/env bash
# Rebuilds every generated asset of demos/first: pictures, spline files, the
# music and the copy of the overlay font. The results are committed, so
# playing the production needs no generation step; run this after changing a
# generator and commit what changed.
#
#   tools/demo-assets/regenerate.sh [DEMO_FOLDER]   (default: demos/first)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
demo=$(realpath -m "${1:-$root/demos/first}")
data="$demo/data"

python3 "$here/picgen.py" "$data"
python3 "$here/splinegen.py" "$data/splines"
mkdir -p "$data/music"
"$here/make-music.sh" "$data/music/first.ogg"

# Every production needs the overlay font at data/fonts/font.tga.
font="$root/data/fonts/font.tga"
if [ -f "$font" ]; then
    mkdir -p "$data/fonts"
    cp "$font" "$data/fonts/font.tga"
    echo "regenerate: copied $font"
else
    echo "regenerate: $font is missing (build it with tools/fontgen first)" >&2
    exit 1
fi
