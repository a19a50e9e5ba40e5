#!/usr/bin/env bash
# Builds and runs the product's main job: for now the engine benchmark, which drives the whole
# mixing graph through the audio callback.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VX_BUILD_DIR:-$root/build}"
bash "$root/scripts/build.sh" bench_engine
"$build/bench/bench_engine" "$@"
