#!/usr/bin/env bash
# The tasks page and the works library with 100 and 10,000 stored items, in the real window
# (see long_lists.bench.mjs).
#   bench/long_lists/run.sh [build folder, default build/dev]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(realpath "${1:-$here/../../build/dev}")"
export VELMORA_BENCH_OUTPUT="${VELMORA_BENCH_OUTPUT:-$build/bench-output}"
exec "$here/../../tests/e2e/run-e2e.sh" "$build/velmora" "$here/long_lists.bench.mjs"
