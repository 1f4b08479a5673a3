#!/usr/bin/env bash
# Runs one end-to-end test file against the real program: a private X server, a private session bus with an
# unlocked keyring, and HOME and the XDG folders in a temporary folder (tests/run-with-display.sh and
# tests/run-with-keyring.sh).
#   run-e2e.sh <path of the velmora binary> <test file (.mjs)>
set -euo pipefail
binary="$(realpath "$1")"
test_file="$(realpath "$2")"
tests="$(cd "$(dirname "$0")/.." && pwd)"
cd "$tests/e2e"
# A command that takes two seconds or more from call to answer is named in the log with its wait for its lane.
export VELMORA_COMMAND_TIMING="${VELMORA_COMMAND_TIMING:-2000}"
exec "$tests/run-with-keyring.sh" "$tests/run-with-display.sh" \
  env VELMORA_BINARY="$binary" node --test --test-reporter=spec "$test_file"
