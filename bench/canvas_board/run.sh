#!/usr/bin/env bash
# Frame times of the canvas board in the real window (see canvas_board.bench.mjs).
#   bench/canvas_board/run.sh [build folder, default build/dev]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(realpath "${1:-$here/../../build/dev}")"
export VELMORA_BENCH_OUTPUT="${VELMORA_BENCH_OUTPUT:-$build/bench-output}"
exec "$here/../../tests/e2e/run-e2e.sh" "$build/velmora" "$here/canvas_board.bench.mjs"
