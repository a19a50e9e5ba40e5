#!/usr/bin/env bash
# Builds everything and runs every test. Then the engine, media, capture and web-remote suites
# (the worker pool's tests are in the engine suite) and the console's MIDI tests (its MIDI input
# and clock threads beside the message thread) run once more under ThreadSanitizer, from a second
# build folder in which the project and JUCE are instrumented; any race report fails its test.
# VX_TSAN=0 skips that part. Last, the session suite (the readers of outside JSON) runs under
# AddressSanitizer and UndefinedBehaviorSanitizer from a third build folder; VX_ASAN=0 skips it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VX_BUILD_DIR:-$root/build}"
jobs="${VX_JOBS:-$(nproc)}"
bash "$root/scripts/build.sh"
cd "$build"
# Windows need a display: without one the suites run on a private virtual screen, started here
# and ended with the script, so that its own clean-up can never turn a passing run into a failure.
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  n=90
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  export DISPLAY=":$n"
fi
# The tests start private JACK servers; a server killed in an earlier run leaves its entry in
# JACK's shared registry, which holds only a few. With no server running, the stale entries go.
if ! pgrep -x jackd >/dev/null 2>&1; then
  rm -rf /dev/shm/jack-shm-registry /dev/shm/jack_sem.* /dev/shm/jack_db-* /dev/shm/jack-[0-9]*
fi
ctest --output-on-failure -j "$jobs" --timeout 900

if [ "${VX_TSAN:-1}" != 0 ]; then
  tsan="${VX_TSAN_BUILD_DIR:-$root/build-tsan}"
  VX_BUILD_DIR="$tsan" VX_CMAKE_ARGS="-DVX_SANITIZE=thread -DVX_SANITIZE_TESTS=engine;media;capture;webremote;app -DVX_BUILD_BENCH=OFF" bash "$root/scripts/build.sh"
  cd "$tsan"
  # Left out: tests whose expectation is the callback's own real-time behaviour, which an
  # instrumented build under a full machine does not have (a late block reads as an overrun; the
  # sanitizer's own locks can put the audio thread to sleep).
  timing='^(EngineIntegration\.FeedsMetersAndIncidentsFillFromTheCallback|RealtimeSafety\.PooledBlocksNeverPutTheAudioThreadToSleep)$'
  TSAN_OPTIONS="suppressions=$root/tests/support/tsan.supp exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
    ctest --output-on-failure -j "$jobs" --timeout 900 -E "$timing"
fi

if [ "${VX_ASAN:-1}" != 0 ]; then
  asan="${VX_ASAN_BUILD_DIR:-$root/build-asan}"
  VX_BUILD_DIR="$asan" VX_CMAKE_ARGS="-DVX_SANITIZE=address+undefined -DVX_SANITIZE_TESTS=session -DVX_BUILD_BENCH=OFF" \
    bash "$root/scripts/build.sh" vx_session_tests
  cd "$asan"
  ASAN_OPTIONS="${ASAN_OPTIONS:-}" \
    UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 suppressions=$root/tests/support/ubsan.supp ${UBSAN_OPTIONS:-}" \
    "${display[@]}" ctest --output-on-failure -j "$jobs" --timeout 900
fi
