#!/usr/bin/env bash
# Runs a command with a private X server (Xvfb) of its own as DISPLAY, removed afterwards.
#   tests/run-with-display.sh <command> [arguments...]
set -euo pipefail
if [ $# -eq 0 ]; then
  echo "usage: $0 command [arguments...]" >&2
  exit 2
fi

scratch="$(mktemp -d "${TMPDIR:-/tmp}/velmora-display-XXXXXX")"
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number to the given descriptor once it accepts clients.
# -noreset: by default the server regenerates when its last client leaves, and a program started again at that
# moment (a restart inside a test) is told it "cannot open display".
mkfifo "$scratch/display"
exec {display_fd}<>"$scratch/display"
Xvfb -displayfd "$display_fd" -screen 0 1920x1200x24 -nolisten tcp -noreset >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
read -r -t 10 -u "$display_fd" display || true
if [ -z "$display" ]; then
  echo "Xvfb did not start" >&2
  cat "$scratch/xvfb.log" >&2
  exit 1
fi

# NO_AT_BRIDGE: no accessibility bus listens here, and looking for one only slows every GTK start.
status=0
DISPLAY=":$display" NO_AT_BRIDGE=1 "$@" || status=$?

# A GTK program starts the desktop portal on demand where one is installed, and the portal mounts its document
# store in the runtime folder; detach it, or the runtime folder cannot be removed after the session.
if [ -n "${XDG_RUNTIME_DIR:-}" ] && mountpoint -q "$XDG_RUNTIME_DIR/doc" 2>/dev/null; then
  fusermount3 -uz "$XDG_RUNTIME_DIR/doc" 2>/dev/null || umount -l "$XDG_RUNTIME_DIR/doc" 2>/dev/null || true
fi
exit "$status"
