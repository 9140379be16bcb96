#!/usr/bin/env bash
# Runs a command on a private session bus with a private, unlocked keyring (never the user's):
# dbus-run-session starts the bus, gnome-keyring-daemon serves the Secret Service on it from a
# temporary home folder.
set -euo pipefail
if [[ -z "${MIREL_PRIVATE_KEYRING:-}" ]]; then
  export MIREL_PRIVATE_KEYRING=1
  exec dbus-run-session -- "$0" "$@"
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
eval "$(printf 'mirel-test' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
# The login collection exists once unlocked; let the daemon settle before the first call.
sleep 0.2
"$@"
