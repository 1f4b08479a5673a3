#!/usr/bin/env bash
# Runs one end-to-end test file against the real program: a private X server (Xvfb), then the private session
# bus, unlocked keyring and temporary HOME and XDG folders of tests/run-with-keyring.sh.
#   run-e2e.sh <path of the velmora binary> <test file (.mjs)>
set -euo pipefail

binary="$(realpath "$1")"
test_file="$(realpath "$2")"
here="$(cd "$(dirname "$0")" && pwd)"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/velmora-e2e-XXXXXX")"
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number to the given descriptor.
mkfifo "$scratch/display"
exec {display_fd}<>"$scratch/display"
Xvfb -displayfd "$display_fd" -screen 0 1920x1200x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
read -r -t 10 -u "$display_fd" display || true
if [ -z "$display" ]; then
  echo "Xvfb did not start" >&2
  cat "$scratch/xvfb.log" >&2
  exit 1
fi

cd "$here"
# NO_AT_BRIDGE: nothing listens on an accessibility bus here, and starting one only slows every start.
"$here/../run-with-keyring.sh" env DISPLAY=":$display" NO_AT_BRIDGE=1 VELMORA_BINARY="$binary" \
  node --test --test-reporter=spec "$test_file"
