#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test headless:
# widgets on Qt's offscreen platform, SDL drawing under Xvfb, audio devices on
# a PulseAudio null sink, the conference server simulated on 127.0.0.1.
# Run it as root or as a user who may use sudo (asked for only to install
# packages): the build folders belong to whoever runs it.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BUILD_DIR:-$here/build}"

bash "$here/scripts/setup.sh" "$build_dir"
cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" --parallel "$(nproc)"

# The dispatcher's fuzz target: its own clang build, one minute of fuzzing.
# It runs first so that ctest's summary is the run's last word.
bash "$here/scripts/fuzz.sh" 60

# The sound daemon and the X server started here end with the script,
# whether the tests pass, fail or the run is stopped.
source "$here/scripts/headless.sh"
trap stop_headless EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
start_headless_audio "$build_dir"
start_headless_display

cd "$build_dir"
# Each test program runs whole, in one process (tests/CMakeLists.txt); a
# failing program's output names its failed cases. A failing test fails the
# run: nothing is retried.
headless_run ctest --output-on-failure --parallel "$(nproc)" --timeout 600
