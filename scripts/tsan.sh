#!/usr/bin/env bash
# Builds the foundation's tests with ThreadSanitizer in build/tsan and runs the
# concurrent ones: locks, events, lock-free stacks, queues, the allocator,
# threads and the library start.
# Not part of ./test.sh (it needs a separate, non-ASan build tree).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
orv_install_deps

build=${ORV_TSAN_BUILD_DIR:-build/tsan}
jobs=$(orv_jobs)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_TSAN=ON \
      -DORV_BUILD_TESTS=ON -DORV_BUILD_BENCH=OFF
cmake --build "$build" --parallel "$jobs" --target gp_tests

export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
filter=${ORV_TSAN_FILTER:-'*AtomicMode*:LockTest.*:Event.*:Semaphore.*:ThreadState.*:Thread*:MainThread*:LibraryInit.*'}
"$build/gp/gp_tests" --gtest_filter="$filter"
