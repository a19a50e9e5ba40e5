#!/usr/bin/env bash
# Builds the program and runs its built-in self test, which prints its report on standard
# error. The run's files (known-plugin list, built-in sounds, temporary "vx-*" files) go into a
# temporary HOME with its own TMPDIR and XDG folders, removed afterwards; no display is used.
# "run-main.sh bench [arguments]" builds and runs the engine benchmark instead.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VX_BUILD_DIR:-$root/build}"

if [ "${1:-}" = bench ]; then
  shift
  bash "$root/scripts/build.sh" bench_engine
  exec "$build/bench/bench_engine" "$@"
fi

bash "$root/scripts/build.sh" VelmoDigitalVorid
home="$(mktemp -d "${TMPDIR:-/tmp}/velmo-selftest.XXXXXX")"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/tmp"
env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR \
  HOME="$home" TMPDIR="$home/tmp" \
  XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" XDG_MUSIC_DIR="$home/Music" \
  "$build/app/Velmo Digital Vorid" --selftest "$@"
