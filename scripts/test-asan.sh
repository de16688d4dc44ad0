#!/usr/bin/env bash
# Builds a Debug build with AddressSanitizer into build-asan/ (ASAN_BUILD_DIR overrides) and
# runs the tests there; arguments go to ctest (-R NAME ...). Not part of CI: too slow.
# LEAKS=1 also checks for leaks, with whole stacks so that tests/leak-suppressions.txt can
# match the system libraries' own; that is many times slower, so pick tests with -R.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build_dir="${ASAN_BUILD_DIR:-build-asan}"
bash scripts/setup.sh
flags="-fsanitize=address -fno-omit-frame-pointer"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address \
    -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
if [ "${LEAKS:-0}" = 1 ]; then
  export ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=0"
  export LSAN_OPTIONS="suppressions=$root/tests/leak-suppressions.txt:print_suppressions=1"
else
  export ASAN_OPTIONS="detect_leaks=0"
fi
# Qt Test's own limit per test function (5 minutes) is too short for the slower runs.
export QTEST_FUNCTION_TIMEOUT=3600000
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" "$@"
