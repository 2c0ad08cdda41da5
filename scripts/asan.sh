#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in a
# build folder of its own and runs the whole test suite under them, headless
# as scripts/test.sh does. Reports that lie wholly inside Qt, PulseAudio,
# UDT or FFmpeg are suppressed by tests/asan/ (each with its reason); any
# other report fails the test that produced it.
# Usage: scripts/asan.sh [ctest arguments]   (BUILD_DIR as scripts/test.sh)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BUILD_DIR:-$here/build}"
asan_dir="$build_dir-asan"

cmake -S "$here" -B "$asan_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZEMBRICA_ASAN=ON -DZEMBRICA_NPM_DIR="$build_dir/npm/node_modules" >/dev/null
cmake --build "$asan_dir" --parallel "$(nproc)"

source "$here/scripts/headless.sh"
start_headless_audio "$asan_dir"

suppressions="$here/tests/asan"
export ASAN_OPTIONS="suppressions=$suppressions/asan.txt detect_leaks=1 abort_on_error=0 exitcode=66 detect_stack_use_after_return=0 strict_string_checks=0 check_initialization_order=1 halt_on_error=1"
export LSAN_OPTIONS="suppressions=$suppressions/lsan.txt print_suppressions=0"
export UBSAN_OPTIONS="suppressions=$suppressions/ubsan.txt print_stacktrace=1 halt_on_error=1"
cd "$asan_dir"
# As in scripts/tsan.sh: the speech library opened by the sanitizer's dlopen
# interceptor is found through the library path.
export LD_LIBRARY_PATH="$asan_dir/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
xvfb-run -a -s "-screen 0 1920x1080x24" \
  ctest --output-on-failure --parallel "$(nproc)" --timeout 900 "$@"
