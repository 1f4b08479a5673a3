#!/usr/bin/env bash
# Frame times of a node drag on a 1,000-node board with and without a run's answer landing (see
# canvas_answer.bench.mjs).
#   bench/canvas_answer/run.sh [build folder, default build/dev]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(realpath "${1:-$here/../../build/dev}")"
export VELMORA_BENCH_OUTPUT="${VELMORA_BENCH_OUTPUT:-$build/bench-output}"
exec "$here/../../tests/e2e/run-e2e.sh" "$build/velmora" "$here/canvas_answer.bench.mjs"
