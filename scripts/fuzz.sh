#!/usr/bin/env bash
# Builds the dispatcher's fuzz target with clang (address and undefined-
# behaviour sanitizers, libFuzzer) in a build folder of its own and runs it
# for a bounded time from the seed corpus and the stored regressions.
# Usage: scripts/fuzz.sh [SECONDS]   (default 60; BUILD_DIR as scripts/test.sh)
# An input that fails is left in the fuzz build folder as crash-*, leak-* or
# timeout-*: add it to tests/fuzz/regressions once fixed.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
build_dir="${BUILD_DIR:-$here/build}"
fuzz_dir="$build_dir-fuzz"

CC=clang CXX=clang++ cmake -S "$here" -B "$fuzz_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZEMBRICA_FUZZ=ON -DZEMBRICA_TESTS=OFF \
  -DZEMBRICA_NPM_DIR="$build_dir/npm/node_modules" >/dev/null
cmake --build "$fuzz_dir" --target dispatch_fuzzer --parallel "$(nproc)"

work="$fuzz_dir/corpus"
mkdir -p "$work"
cd "$fuzz_dir"
export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The session's display threads and the Qt libraries are not ours to leak-check.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
./tests/fuzz/dispatch_fuzzer -max_total_time="$seconds" -max_len=16384 -timeout=20 -rss_limit_mb=4096 \
  -print_final_stats=1 -close_fd_mask=1 -artifact_prefix="$fuzz_dir/" \
  "$work" "$here/tests/fuzz/corpus" "$here/tests/fuzz/regressions"
