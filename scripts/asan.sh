#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in a
# build folder of its own and runs the whole test suite under them, headless
# as scripts/test.sh does. Reports that lie wholly inside Qt, PulseAudio,
# UDT or FFmpeg are suppressed by tests/asan/ (each with its reason); any
# other report fails the test that produced it.
# Usage: scripts/asan.sh [ctest arguments]   (BUILD_DIR as scripts/test.sh)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
suppressions="$here/tests/asan"
# alloc_dealloc_mismatch is off: the Google pinyin library (not ours, not
# built with the sanitizer) frees a new[] array with delete while it loads
# its dictionary, and the suppression file cannot name that check. Leaks are
# traced with the slow unwinder: the fast one stops at the first library
# built without frame pointers, and the suppressions need the whole stack
# (64 frames: Qt's painting alone can take 30 before our code comes).
export ASAN_OPTIONS="suppressions=$suppressions/asan.txt detect_leaks=1 exitcode=66 check_initialization_order=1 halt_on_error=1 alloc_dealloc_mismatch=0 fast_unwind_on_malloc=0 malloc_context_size=64"
export LSAN_OPTIONS="suppressions=$suppressions/lsan.txt print_suppressions=0"
export UBSAN_OPTIONS="suppressions=$suppressions/ubsan.txt print_stacktrace=1 halt_on_error=1"
# Mesa's llvmpipe compiles its shaders with LLVM, which registers their
# unwind tables while holding the unwinder's lock; the slow unwinder above
# then deadlocks on that lock inside malloc. softpipe draws the same without
# compiling anything.
export GALLIUM_DRIVER=softpipe

source "$here/scripts/sanitizedsuite.sh"
run_sanitized_suite asan ZEMBRICA_ASAN "$@"
