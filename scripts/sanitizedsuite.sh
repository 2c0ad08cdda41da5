# Shared by scripts/asan.sh and scripts/tsan.sh (sourced, not run): builds
# everything with one sanitizer in a build folder of its own and runs the
# whole test suite under it, headless as scripts/test.sh does.
#   run_sanitized_suite KIND CMAKE_OPTION [ctest arguments]
# KIND names the folder (BUILD_DIR-KIND, BUILD_DIR as scripts/test.sh); the
# caller exports the sanitizer's own options first.

run_sanitized_suite() {
  local kind="$1" option="$2"
  shift 2
  local here build_dir sanitized_dir
  here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  build_dir="${BUILD_DIR:-$here/build}"
  sanitized_dir="$build_dir-$kind"

  cmake -S "$here" -B "$sanitized_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-D$option=ON" -DZEMBRICA_NPM_DIR="$build_dir/npm/node_modules" >/dev/null
  cmake --build "$sanitized_dir" --parallel "$(nproc)"

  source "$here/scripts/headless.sh"
  trap stop_headless EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  start_headless_audio "$sanitized_dir"
  start_headless_display

  cd "$sanitized_dir"
  # The sanitizer's dlopen interceptor opens libraries as if called from its
  # own runtime, which has no run path: the speech library (and the runtime
  # beside it) is found through the library path instead, as the run path
  # finds it in a normal build.
  export LD_LIBRARY_PATH="$sanitized_dir/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
  headless_run ctest --output-on-failure --parallel "$(nproc)" --timeout 900 "$@"
}
