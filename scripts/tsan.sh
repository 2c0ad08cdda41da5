#!/usr/bin/env bash
# Builds everything with ThreadSanitizer in a build folder of its own and runs
# the whole test suite under it, headless as scripts/test.sh does. Reports
# that lie wholly inside Qt, PulseAudio or UDT are suppressed by
# tests/tsan/suppressions.txt (each with its reason); anything else fails the
# test that produced it.
# Usage: scripts/tsan.sh [ctest arguments]   (BUILD_DIR as scripts/test.sh)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export TSAN_OPTIONS="suppressions=$here/tests/tsan/suppressions.txt ignore_noninstrumented_modules=1 halt_on_error=1 exitcode=66 second_deadlock_stack=1 history_size=4"

source "$here/scripts/sanitizedsuite.sh"
run_sanitized_suite tsan ZEMBRICA_TSAN "$@"
