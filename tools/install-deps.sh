#!/usr/bin/env bash
# Installs every Debian package needed to build Vantor, run its tests, render its
# productions and build and check its Debian package. Idempotent: apt-get update
# runs only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-net-dev
  libzzip-dev zlib1g-dev libglew-dev libglu1-mesa-dev libgl1-mesa-dri libgl-dev
  libfftw3-dev
  libcpp-httplib-dev nlohmann-json3-dev
  libgtest-dev libbenchmark-dev
  libassimp-dev  # only an anchor of bench_scene_load (built without it when absent)
  xvfb xauth xdotool x11-utils
  ffmpeg sox libsox-fmt-base zip unzip python3
  clang libclang-rt-14-dev ccache
  lintian man-db dpkg-dev fakeroot file bash-completion
  nodejs chromium chromium-driver
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# npm comes with a nodejs from elsewhere than Debian, which then conflicts
# with Debian's npm package: only a machine without the command needs it.
if ! command -v npm >/dev/null; then missing+=(npm); fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq "${missing[@]}"
