#!/usr/bin/env bash
# Builds everything and runs every test: once in the normal build, once under AddressSanitizer
# and UndefinedBehaviorSanitizer (built with clang, the Qt parts included), then runs each fuzz
# target of the sanitizer build for a bounded time (TW_FUZZ_SECONDS, 30 s by default). Installs
# what it needs first. Says at the end how long each stage took.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

stages=()
stage_start=$SECONDS
run_start=$SECONDS
# Ends the stage under way: its name and its length go into the summary.
stage_done() {
  stages+=("$(printf '%-28s %4d s' "$1" $((SECONDS - stage_start)))")
  stage_start=$SECONDS
}
summary() {
  echo "== time per stage"
  for s in "${stages[@]}"; do echo "   $s"; done
  echo "   $(printf '%-28s %4d s' total $((SECONDS - run_start)))"
}
trap summary EXIT

./scripts/install-deps.sh
stage_done "packages"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTW_SANITIZE=ON -DTW_BUILD_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTW_FUZZ_SECONDS="${TW_FUZZ_SECONDS:-30}"
stage_done "configure"

# The sanitizer build runs beside the normal build and its tests: the two builds' serial stretches
# (code generators, the large libraries' links) and the tests' waits leave processors idle that
# the other fills, and on a machine with other work both get their share. Its output is shown
# once it ends.
asan_log=build-asan/build.log
cmake --build build-asan -j "$jobs" >"$asan_log" 2>&1 &
asan_pid=$!
trap 'wait "$asan_pid" 2>/dev/null || true; summary' EXIT

cmake --build build -j "$jobs"
stage_done "normal build"

status=0
echo "== tests (normal build)"
ctest --test-dir build -j "$jobs" --output-on-failure || status=1
stage_done "tests (normal build)"
./scripts/check-install.sh build || status=1
stage_done "install check"

asan_status=0
wait "$asan_pid" || asan_status=$?
echo "== sanitizer build"
cat "$asan_log"
stage_done "rest of the sanitizer build"
if [ "$asan_status" -ne 0 ]; then
  echo "the sanitizer build failed" >&2
  exit 1
fi

export ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
echo "== tests (sanitizer build)"
ctest --test-dir build-asan -j "$jobs" --output-on-failure -LE fuzz || status=1
stage_done "tests (sanitizer build)"
echo "== fuzzing (sanitizer build)"
ctest --test-dir build-asan -j "$jobs" --output-on-failure -L fuzz || status=1
stage_done "fuzzing"
exit $status
