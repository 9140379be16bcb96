#!/usr/bin/env bash
# Starts the real executable on a virtual X server twice: with no D-Bus session bus at all and with
# a session bus address whose socket never answers. Each start must show the dashboard window and
# say in its log that accessibility is off. Exit 77 (skipped) only when Xvfb is not installed.
#
# usage: start_without_session_bus.sh <Mirel executable>
#   MIREL_E2E_MALLOC_CHECKS=1 starts the application under glibc's malloc checks.
set -euo pipefail

mirel=$(realpath "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [[ -z ${MIREL_NO_BUS_UNDER_XVFB:-} ]]; then
  if ! command -v Xvfb >/dev/null 2>&1; then
    echo "Xvfb is not installed: skipped"
    exit 77
  fi
  MIREL_NO_BUS_UNDER_XVFB=1 exec "$here/on_virtual_display.sh" "$0" "$mirel"
fi
for tool in xdotool python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/bootstrap installs it)"; exit 1; }
done
# shellcheck source=EndToEnd/xdrive.sh
source "$here/EndToEnd/xdrive.sh"

home=$(mktemp -d)
app_pid=""
bus_pid=""
cleanup() {
  [[ -z $app_pid ]] || { kill -- "-$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; }
  [[ -z $bus_pid ]] || { kill "$bus_pid" 2>/dev/null || true; wait "$bus_pid" 2>/dev/null || true; }
  rm -rf "$home"
}
trap cleanup EXIT

# A socket that takes connections into its queue and never says a word.
python3 -c 'import socket, sys, time
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(sys.argv[1]); s.listen(16)
while True: time.sleep(60)' "$home/silent-bus" &
bus_pid=$!
for _ in $(seq 50); do [[ -S $home/silent-bus ]] && break; sleep 0.1; done

malloc_checks=()
if [[ -n ${MIREL_E2E_MALLOC_CHECKS:-} ]]; then
  malloc_debug=$(compgen -G "/lib/*/libc_malloc_debug.so.0" | head -n 1 || true)
  [[ -n $malloc_debug ]] || { echo "glibc's libc_malloc_debug.so.0 is missing"; exit 1; }
  malloc_checks=(MALLOC_CHECK_=3 MALLOC_PERTURB_=165 "LD_PRELOAD=$malloc_debug")
fi

for bus in none silent; do
  run=$home/$bus
  mkdir -p "$run/data" "$run/cache" "$run/config" "$run/runtime"
  chmod 700 "$run/runtime"
  address=()
  [[ $bus == silent ]] && address=("DBUS_SESSION_BUS_ADDRESS=unix:path=$home/silent-bus")
  setsid env -u DBUS_SESSION_BUS_ADDRESS -u AT_SPI_BUS_ADDRESS "${malloc_checks[@]}" \
    HOME="$run" XDG_DATA_HOME="$run/data" XDG_CACHE_HOME="$run/cache" \
    XDG_CONFIG_HOME="$run/config" XDG_RUNTIME_DIR="$run/runtime" LANG=en_US.UTF-8 LANGUAGE= \
    LC_ALL= MIREL_SERVICE_URL= "${address[@]}" "$mirel" >"$run/app.log" 2>&1 &
  app_pid=$!
  if ! wait_for_window 120 "Mirel" >/dev/null; then
    echo "start with session bus \"$bus\": no window showed; its log:"
    cat "$run/app.log"
    exit 1
  fi
  if ! grep -q "accessibility is off" "$run/app.log"; then
    echo "start with session bus \"$bus\": the log does not say accessibility is off; its log:"
    cat "$run/app.log"
    exit 1
  fi
  kill -- "-$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
  echo "start with session bus \"$bus\": window shown, accessibility off"
done
