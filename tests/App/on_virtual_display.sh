#!/usr/bin/env bash
# Runs a command on a virtual X server (1600x1000, 24 bits) of its own and ends the server after
# it, with the command's status. The server takes a free display number itself (-displayfd), so
# servers started at once never pick the same one, as xvfb-run -a's guess from lock files can
# (the command then reaches another run's server and is refused).
#
# usage: on_virtual_display.sh COMMAND [ARGUMENTS...]
set -euo pipefail

scratch=$(mktemp -d)
server=""
cleanup() {
  [[ -z $server ]] || { kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; }
  rm -rf "$scratch"
}
trap cleanup EXIT
mkfifo "$scratch/display"
# The server writes its display number to the pipe once it accepts connections; the read ends
# with nothing if it dies first.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$scratch/display" >"$scratch/server.log" 2>&1 &
server=$!
number=""
read -r number <"$scratch/display" || true
if [[ -z $number ]]; then
  echo "the virtual X server did not start:"
  cat "$scratch/server.log"
  exit 1
fi
status=0
DISPLAY=":$number" "$@" || status=$?
exit "$status"
