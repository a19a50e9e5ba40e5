#!/usr/bin/env bash
# Configures and builds the project into build/ (or $VX_BUILD_DIR). Extra arguments name targets.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VX_BUILD_DIR:-$root/build}"
jobs="${VX_JOBS:-$(nproc)}"

bash "$root/scripts/deps.sh"
# ccache keys on paths relative to the checkout, so a fresh clone elsewhere (CI) reuses what an
# earlier build of the same sources compiled.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
generator=()
[ -f "$build/CMakeCache.txt" ] || { command -v ninja >/dev/null && generator=(-G Ninja); }
# VX_CMAKE_ARGS: further cache settings, e.g. "-DVX_SANITIZE=thread" for a sanitizer build.
read -r -a extra <<< "${VX_CMAKE_ARGS:-}"
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" >/dev/null
if [ $# -gt 0 ]; then
  for t in "$@"; do cmake --build "$build" --target "$t" -j "$jobs"; done
else
  cmake --build "$build" -j "$jobs"
fi
