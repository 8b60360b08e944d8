#!/usr/bin/env bash
# Installs what is missing, builds the test tree (AddressSanitizer and
# UndefinedBehaviorSanitizer on) in parallel and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
orv_install_deps

build=${ORV_TEST_BUILD_DIR:-build/test}
jobs=$(orv_jobs)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORV_SANITIZE=ON \
      -DORV_BUILD_TESTS=ON -DORV_BUILD_BENCH=ON
cmake --build "$build" --parallel "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:halt_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$build/test-tmp"
cd "$build"
ctest --output-on-failure --parallel "$jobs" --timeout 600
