#!/usr/bin/env bash
# Runs every test program whole, one process each, in a shuffled order of its
# cases, several times with a different seed each time: a test that leaks
# state into another (a global, a singleton, a folder set through AppPaths, a
# thread or a timer left running) fails one of the runs. Headless as
# scripts/test.sh; the build folder must be configured with the default
# ZEMBRICA_TEST_RUN=programs.
# Usage: scripts/whole-programs.sh [RUNS] [ctest arguments]   (default 5 runs;
# BUILD_DIR as scripts/test.sh). A failing run names its seed: repeat it with
#   GTEST_SHUFFLE=1 GTEST_RANDOM_SEED=<seed> ctest -R <program>
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BUILD_DIR:-$here/build}"
runs="${1:-5}"
shift || true

if grep -q '^ZEMBRICA_TEST_RUN:STRING=cases' "$build_dir/CMakeCache.txt"; then
  echo "$build_dir runs each case alone (ZEMBRICA_TEST_RUN=cases): reconfigure it with -DZEMBRICA_TEST_RUN=programs" >&2
  exit 2
fi

source "$here/scripts/headless.sh"
trap stop_headless EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
start_headless_audio "$build_dir"
start_headless_display

cd "$build_dir"
# gtest reads its shuffle and seed from the environment, which ctest passes
# on to every program; the seeds differ from run to run and between runs.
first_seed=$(( ($(date +%s) % 90000) + 1 ))
failed=()
for run in $(seq 1 "$runs"); do
  seed=$(( (first_seed + run * 7919) % 99999 + 1 ))
  echo "== run $run of $runs: shuffled with seed $seed"
  if ! GTEST_SHUFFLE=1 GTEST_RANDOM_SEED=$seed headless_run \
      ctest --output-on-failure --parallel "${PARALLEL:-8}" "$@"; then
    failed+=("$seed")
  fi
done
if ((${#failed[@]})); then
  echo "failed with the seeds: ${failed[*]}" >&2
  exit 1
fi
echo "all $runs shuffled runs passed"
