#!/usr/bin/env bash
# Builds the program and starts the console on the user's display. Without a display it says how
# to start it on a virtual one instead.
# "run-main.sh selftest [arguments]" runs the built-in self test, which prints its report on
# standard error; its files (known-plugin list, built-in sounds, temporary "vx-*" files) go into
# a temporary HOME with its own TMPDIR and XDG folders, removed afterwards; no display is used.
# "run-main.sh bench [arguments]" builds and runs the engine benchmark.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VX_BUILD_DIR:-$root/build}"

if [ "${1:-}" = bench ]; then
  shift
  bash "$root/scripts/build.sh" bench_engine
  exec "$build/bench/bench_engine" "$@"
fi

bash "$root/scripts/build.sh" VelmoDigitalVorid
program="$build/app/Velmo Digital Vorid"

if [ "${1:-}" = selftest ]; then
  shift
  home="$(mktemp -d "${TMPDIR:-/tmp}/velmo-selftest.XXXXXX")"
  trap 'rm -rf "$home"' EXIT
  mkdir -p "$home/tmp"
  env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR \
    HOME="$home" TMPDIR="$home/tmp" \
    XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" XDG_MUSIC_DIR="$home/Music" \
    "$program" --selftest "$@"
  exit 0
fi

if [ -z "${DISPLAY:-}" ]; then
  cat >&2 <<TEXT
No display is set, so the console window has nowhere to open. On a machine without one, start
it on a virtual screen (the window needs 1680 x 1024 at its start size):

  xvfb-run -a -s "-screen 0 1920x1200x24" bash scripts/run-main.sh

or run the self test, which needs no display:

  bash scripts/run-main.sh selftest

Pictures work the same way: a screenshot of a view needs the virtual screen, a strip shot none
(the folder must exist; see the README for the view names):

  mkdir -p shots
  xvfb-run -a -s "-screen 0 1920x1200x24" "$program" --screenshot=shots/main.png --dialog=master_eq
  "$program" --stripshot=shots/strips.png
TEXT
  exit 1
fi
exec "$program" "$@"
