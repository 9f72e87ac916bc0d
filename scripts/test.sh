#!/usr/bin/env bash
# Installs what is missing, builds, brings up the services the tests use
# (an X display) and runs the whole suite through CTest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
# LUMORA_SANITIZE=1 runs the suite built with AddressSanitizer and UBSan.
if [ "${LUMORA_SANITIZE:-0}" = 1 ]; then
  export LUMORA_BUILD_DIR=${LUMORA_BUILD_DIR:-$root/build-asan}
  "$root/scripts/build.sh" -DLUMORA_SANITIZE=ON
  # GLib and PulseAudio keep allocations for the life of the process.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
else
  "$root/scripts/build.sh"
fi
build=${LUMORA_BUILD_DIR:-$root/build}

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

# A private X display for the tests that need a real one.
for n in $(seq 90 140); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }
done
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >"$build/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
[ -e "/tmp/.X11-unix/X${display#:}" ] || { echo "Xvfb did not start on $display"; exit 1; }
export DISPLAY="$display"

cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
