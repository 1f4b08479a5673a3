#!/bin/sh
# Runs a command against the real Secret Service without touching anyone's keyrings: a private D-Bus session,
# a fresh home folder, and GNOME Keyring started with a new login keyring that is already unlocked.
#   tests/run-with-keyring.sh <command> [arguments...]
set -eu
if [ $# -eq 0 ]; then
  echo "usage: $0 command [arguments...]" >&2
  exit 2
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmora-keyring-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -p "$scratch/home" "$scratch/data" "$scratch/config" "$scratch/cache" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
  XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime"
unset DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL

# GNOME Keyring creates no login keyring for an empty password, and without one every write would ask for a
# prompt that cannot be shown. The keyring lives only as long as this run, so a random password will do.
# dbus-run-session starts the command in another folder; relative paths should still mean what they meant here.
VELMORA_CALLER_DIR=$(pwd)
KEYRING_PASSWORD=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
export KEYRING_PASSWORD VELMORA_CALLER_DIR

dbus-run-session -- sh -c '
  printf "%s" "$KEYRING_PASSWORD" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  unset KEYRING_PASSWORD
  # The daemon claims its bus name and creates the keyring after it returns. Asking before that would make
  # D-Bus start a second daemon, so wait (without starting anything) until the default keyring is there.
  ask() { dbus-send --session --print-reply "$@" 2>/dev/null || true; }
  tries=0
  until ask --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner \
          string:org.freedesktop.secrets | grep -q "boolean true" &&
        ask --dest=org.freedesktop.secrets /org/freedesktop/secrets org.freedesktop.Secret.Service.ReadAlias \
          string:default | grep -q "/collection/"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ]; then
      echo "run-with-keyring: GNOME Keyring did not come up" >&2
      exit 1
    fi
    sleep 0.05
  done
  cd "$VELMORA_CALLER_DIR"
  exec "$@"
' run-with-keyring "$@"
