#!/usr/bin/env bash
# Builds everything with ThreadSanitizer in a build folder of its own and runs
# the whole test suite under it, headless as scripts/test.sh does. Reports
# that lie wholly inside Qt, PulseAudio or UDT are suppressed by
# tests/tsan/suppressions.txt (each with its reason); anything else fails the
# test that produced it.
# Usage: scripts/tsan.sh [ctest arguments]   (BUILD_DIR as scripts/test.sh)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BUILD_DIR:-$here/build}"
tsan_dir="$build_dir-tsan"

cmake -S "$here" -B "$tsan_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZEMBRICA_TSAN=ON -DZEMBRICA_NPM_DIR="$build_dir/npm/node_modules" >/dev/null
cmake --build "$tsan_dir" --parallel "$(nproc)"

source "$here/scripts/headless.sh"
start_headless_audio "$tsan_dir"

export TSAN_OPTIONS="suppressions=$here/tests/tsan/suppressions.txt ignore_noninstrumented_modules=1 halt_on_error=1 exitcode=66 second_deadlock_stack=1 history_size=4"
cd "$tsan_dir"
# The sanitizer's dlopen interceptor opens libraries as if called from its own
# runtime, which has no run path: the speech library (and the runtime beside
# it) is found through the library path instead, as the run path finds it in
# a normal build.
export LD_LIBRARY_PATH="$tsan_dir/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
xvfb-run -a -s "-screen 0 1920x1080x24" \
  ctest --output-on-failure --parallel "$(nproc)" --timeout 900 "$@"
