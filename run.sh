#!/usr/bin/env bash
# Installs what is missing, builds the optimised tree and runs the main job:
# the offline renderer plays a MIDI file through the synthesizer into a WAV.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
orv_install_deps

build=${ORV_BUILD_DIR:-build/release}
jobs=$(orv_jobs)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORV_BUILD_TESTS=OFF -DORV_BUILD_BENCH=ON
cmake --build "$build" --parallel "$jobs"

if [ -x "$build/tools/orv-render" ]; then
  exec "$build/tools/orv-render" "$@"
else
  echo "Built. The offline renderer (tools/orv-render) is not part of the tree yet."
fi
