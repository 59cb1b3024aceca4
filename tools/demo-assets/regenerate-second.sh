#!/usr/bin/env bash
# Rebuilds demos/second/data: the generated pictures, scenes and spline files
# (second_assets.py), the copies of the third-party files it uses (from the
# project's test data, checked against its SHA256SUMS, with their licence
# notices) and the overlay font. The results are committed, so playing the
# production needs no generation step.
#
#   tools/demo-assets/regenerate-second.sh [TESTDATA_FOLDER]
#   (default: ../shared/testdata beside the repository)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
demo="$root/demos/second"
data="$demo/data"
testdata=$(realpath -m "${1:-$root/../shared/testdata}")

python3 "$here/second_assets.py" "$data"

# Third-party files: source path in the test data -> path in the production.
copies=(
    "music/ttn3.ogg                         music/ttn3.ogg"
    "scenes3ds/jeep1.3ds                    scenes/jeep1.3ds"
    "scenes3ds/jeep1.jpg                    scenes/jeep1.jpg"
    "scenes3ds/fels.3ds                     scenes/fels.3ds"
    "scenes_lwo/transparency.lwo            scenes/blob.lwo"
    "images/earthSpherical.jpg              scenes/earth.jpg"
    "images/terrain-texture.jpg             scenes/terrain-texture.jpg"
    "images/Particle.tga                    pics/particle.tga"
)
if [ -d "$testdata" ]; then
    for entry in "${copies[@]}"; do
        read -r from to <<<"$entry"
        want=$(awk -v f="$from" '$2 == f || $2 == "./" f || $2 == "*" f {print $1}' "$testdata/SHA256SUMS")
        have=$(sha256sum "$testdata/$from" | cut -d' ' -f1)
        if [ -n "$want" ] && [ "$want" != "$have" ]; then
            echo "regenerate-second: $testdata/$from does not match SHA256SUMS" >&2
            exit 1
        fi
        mkdir -p "$(dirname "$data/$to")"
        cp "$testdata/$from" "$data/$to"
        echo "regenerate-second: copied $from -> data/$to"
    done
    mkdir -p "$demo/licenses"
    for notice in debian-titanion-data.copyright assimp-LICENSE.txt debian-assimp-testmodels.copyright \
                  assimp-models-nonbsd-README.txt assimp-nonbsd-jeep1.3ds.readme.txt \
                  assimp-earthSpherical.source.txt debian-libirrlicht-doc.copyright; do
        cp "$testdata/licenses/$notice" "$demo/licenses/$notice"
    done
else
    echo "regenerate-second: no test data at $testdata; the third-party copies are left as they are" >&2
fi

font="$root/data/fonts/font.tga"
mkdir -p "$data/fonts"
cp "$font" "$data/fonts/font.tga"
echo "regenerate-second: copied $font"
