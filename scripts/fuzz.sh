#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build/fuzz) and runs each for a
# while: ./scripts/fuzz.sh [seconds per target, default 60]. Not part of ./test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ORV_PACKAGES+=(clang-14 libclang-rt-14-dev)
orv_install_deps
secs=${1:-60}
build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
      -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
      -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
      -DORV_FUZZ=ON -DORV_BUILD_TESTS=OFF -DORV_BUILD_BENCH=OFF
cmake --build "$build" --parallel "$(orv_jobs)"
for f in "$build"/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  corpus="$build/corpus/$(basename "$f")"
  mkdir -p "$corpus"
  echo "== $(basename "$f") for ${secs}s"
  "$f" -max_total_time="$secs" -rss_limit_mb=2048 "$corpus"
done
