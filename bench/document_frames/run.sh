#!/usr/bin/env bash
# The page's frames while the program reads a 250-page PDF, in the real window (see document_frames.bench.mjs).
#   bench/document_frames/run.sh [build folder, default build/dev]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(realpath "${1:-$here/../../build/dev}")"
export VELMORA_BENCH_OUTPUT="${VELMORA_BENCH_OUTPUT:-$build/bench-output}"
exec "$here/../../tests/e2e/run-e2e.sh" "$build/velmora" "$here/document_frames.bench.mjs"
