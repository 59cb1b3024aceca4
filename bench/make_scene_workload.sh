#!/bin/sh
# Writes the scene workloads for bench_scene_load: LWO2 sheets of 1k, 10k, 100k
# and 500k triangles from the shared generator (bench_scene_load writes the
# 3DS twin of each on its first run).
#   bench/make_scene_workload.sh [GENERATOR_DIR [OUT_DIR]]
# The generators default to ../shared/bench/scenes beside the repository.
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
gen=${1:-${VANTOR_SCENE_GENERATORS:-$repo/../shared/bench/scenes}}
out=${2:-${VANTOR_BENCH_SCENES:-build/bench/scenes}}
mkdir -p "$out"
c++ -O2 -o "$out/gen_lwo2" "$gen/gen_lwo2.cpp"
for n in 1000 10000 100000 500000; do
  "$out/gen_lwo2" $n "$out/sheets_$n.lwo"
done
