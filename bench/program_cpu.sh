#!/usr/bin/env bash
# The built program's own CPU time while it runs on a virtual screen, as a share of one core.
#   bench/program_cpu.sh [idle|signal] [seconds]
# idle:   no audio device (no JACK server, no sound card here), nothing changing.
# signal: a private JACK server with its dummy back end (8 inputs) and a metronome patched into
#         every input of the program, so every channel meter moves.
# Each run uses a fresh temporary HOME; the program is given 8 s to start before the count.
# Run it under a screen: xvfb-run -a -s "-screen 0 1920x1200x24" bench/program_cpu.sh idle 20
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
app="${VX_APP:-$root/build/app/Velmo Digital Vorid}"
mode="${1:-idle}"
seconds="${2:-20}"

home="$(mktemp -d)"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$home"; }
trap cleanup EXIT
export HOME="$home/home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
mkdir -p "$HOME"

if [ "$mode" = signal ]; then
  export JACK_DEFAULT_SERVER="vx-bench-$$"
  jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 128 -C 8 -P 8 >/dev/null 2>&1 &
  pids+=($!)
  sleep 2
fi

"$app" >/dev/null 2>"$home/stderr" &
pid=$!
pids+=($pid)
sleep 6
if [ "$mode" = signal ]; then
  jack_metro -n metro -b 300 -f 880 -D 60 >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
  for port in $(jack_lsp | grep ':in_'); do jack_connect metro:300_bpm "$port" 2>/dev/null || true; done
fi
sleep 2
kill -0 "$pid" 2>/dev/null || { echo "the program did not stay up (another instance running?)" >&2; exit 1; }

# utime and stime: fields 14 and 15 of /proc/PID/stat, counted after the name's closing bracket.
ticks() { sed 's/.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }'; }
t0=$(ticks); s0=$(date +%s.%N)
sleep "$seconds"
t1=$(ticks); s1=$(date +%s.%N)
awk -v t="$((t1 - t0))" -v hz="$(getconf CLK_TCK)" -v a="$s0" -v b="$s1" -v m="$mode" \
  'BEGIN { printf "%s: %.2f %% of one core over %.1f s\n", m, 100 * t / hz / (b - a), b - a }'
if [ -s "$home/stderr" ]; then echo "standard error:"; head -5 "$home/stderr"; fi
