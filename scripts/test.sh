#!/usr/bin/env bash
# Builds everything and runs every test: once in the normal build, once under AddressSanitizer
# and UndefinedBehaviorSanitizer (built with clang, the Qt parts included), then runs each fuzz
# target of the sanitizer build for a bounded time (TW_FUZZ_SECONDS, 30 s by default). Installs
# what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

./scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTW_SANITIZE=ON -DTW_BUILD_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTW_FUZZ_SECONDS="${TW_FUZZ_SECONDS:-30}"
cmake --build build-asan -j "$jobs"

status=0
echo "== tests (normal build)"
ctest --test-dir build -j "$jobs" --output-on-failure || status=1
./scripts/check-install.sh build || status=1
export ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
echo "== tests (sanitizer build)"
ctest --test-dir build-asan -j "$jobs" --output-on-failure -LE fuzz || status=1
echo "== fuzzing (sanitizer build)"
ctest --test-dir build-asan -j "$jobs" --output-on-failure -L fuzz || status=1
exit $status
