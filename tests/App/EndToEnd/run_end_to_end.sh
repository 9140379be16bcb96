#!/usr/bin/env bash
# End-to-end run of the real executable on a virtual X server: start Mirel on a temporary home,
# open a project package through a second start (which forwards it to the running instance and
# exits), wait for its workspace window, then quit through the application menu and confirm.
#
# usage: run_end_to_end.sh <Mirel executable>
# Exit 77 (skipped) only when Xvfb is not installed.
set -euo pipefail

mirel=$(realpath "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
resources=$(cd "$here/../../../Resources" && pwd)

if [[ -z ${MIREL_E2E_UNDER_XVFB:-} ]]; then
  if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
    echo "Xvfb is not installed: skipped"
    exit 77
  fi
  MIREL_E2E_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi

for tool in xdotool python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/bootstrap installs it)"; exit 1; }
done

home=$(mktemp -d)
app_pid=""
cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT
mkdir -p "$home/data" "$home/cache" "$home/config" "$home/runtime" "$home/outside"
chmod 700 "$home/runtime"
export XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache XDG_CONFIG_HOME=$home/config \
       XDG_RUNTIME_DIR=$home/runtime LANG=en_US.UTF-8 LANGUAGE= LC_ALL=
unset MIREL_HOME_OVERRIDE
# A windowing program's exit leaves the X and font libraries' caches behind; the unit tests check
# our own memory.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:intercept_tls_get_addr=0
library=$XDG_DATA_HOME/Mirel/Projects

fail() {
  echo "FAILED: $*"
  echo "--- application output"
  cat "$home/app.log" 2>/dev/null || true
  exit 1
}

# Prints the identifier of a visible window titled exactly $1, or nothing. Titles are compared as
# text (xdotool's own name search does not match every UTF-8 title).
visible_window() {
  local id
  for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null || true); do
    if [[ $(xdotool getwindowname "$id" 2>/dev/null) == "$1" ]]; then
      echo "$id"
      return 0
    fi
  done
  return 0
}

# Waits up to $1 seconds for a visible window titled exactly $2; prints its identifier.
wait_for_window() {
  local deadline=$((SECONDS + $1)) id
  while ((SECONDS < deadline)); do
    id=$(visible_window "$2")
    if [[ -n $id ]]; then
      echo "$id"
      return 0
    fi
    sleep 0.3
  done
  echo "no window titled \"$2\" appeared" >&2
  return 1
}

package=$(python3 "$here/../../../tools/screenshots/make_project_package.py" "$resources" "$home/outside" \
  project_end_to_end_film "End to End Film")

# The limits below are generous: a sanitized start on a machine busy with other work can take
# minutes, and each wait ends as soon as its window shows.
"$mirel" >"$home/app.log" 2>&1 &
app_pid=$!
dashboard=$(wait_for_window 300 "Mirel") || fail "the dashboard window did not appear"

# A second start hands its package to the running instance and ends at once.
if ! timeout 180 "$mirel" "$package" >>"$home/second.log" 2>&1; then
  cat "$home/second.log"
  fail "the second start did not end cleanly"
fi
workspace=$(wait_for_window 300 "End to End Film") || fail "the workspace window did not open"
copies=$(find "$library" -maxdepth 1 -name '*.mirel' | wc -l)
[[ $copies == 1 ]] || fail "expected one imported project, found $copies"
[[ -d $package ]] || fail "the opened package was changed"
kill -0 "$app_pid" 2>/dev/null || fail "the running instance ended"

# Quit through the application menu: open "Mirel" in the window's menu bar, choose its last item
# ("Quit Mirel") and confirm the question that an open workspace asks with Return.
# On a busy machine any key can arrive before what it is meant for is there: the menu may open
# after its keys (then it is closed and opened again, waiting longer each time), the question may
# get the focus after its Return (then it is answered again while it is shown), and a late key may
# close the question unanswered (then, while the workspace is still open, Quit is chosen again).
asked=""
answered_at=-1000
wait_seconds=1
deadline=$((SECONDS + 300))
while kill -0 "$app_pid" 2>/dev/null && ((SECONDS < deadline)); do
  quit_alert=$(visible_window "Quit Mirel")
  if [[ -n $quit_alert ]]; then
    asked=1
    if ((SECONDS - answered_at >= 10)); then
      xdotool windowfocus --sync "$quit_alert" 2>/dev/null || true
      xdotool key Return
      answered_at=$SECONDS
    fi
    sleep 0.3
    continue
  fi
  # An answer was given, or the workspace is already closing: give the quit its time.
  if ((SECONDS - answered_at < 20)) || [[ -z $(visible_window "End to End Film") ]]; then
    sleep 0.3
    continue
  fi
  geometry=$(xdotool getwindowgeometry --shell "$workspace" 2>/dev/null) || continue
  eval "$geometry"
  xdotool windowfocus --sync "$workspace" 2>/dev/null || true
  xdotool mousemove $((X + 20)) $((Y + 10)) click 1
  sleep "$wait_seconds"
  # The question may have come up meanwhile (from keys sent before): the arrow key would move
  # its focus to Cancel, so the menu's keys are not sent then.
  [[ -n $(visible_window "Quit Mirel") ]] && continue
  xdotool key Up Return
  if ! wait_for_window $((wait_seconds * 5)) "Quit Mirel" >/dev/null 2>&1; then
    xdotool key Escape
    wait_seconds=$((wait_seconds < 8 ? wait_seconds * 2 : 8))
  fi
done
[[ -n $asked ]] || fail "quitting did not ask for confirmation"
if kill -0 "$app_pid" 2>/dev/null; then
  for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null || true); do
    echo "still shown: $(xdotool getwindowname "$id" 2>/dev/null || true)"
  done
  fail "Mirel did not quit"
fi
status=0
wait "$app_pid" || status=$?
app_pid=""
[[ $status == 0 ]] || fail "Mirel ended with status $status"

# Quitting closed the workspace cleanly: the project stays and its history lease is gone.
imported=$(find "$library" -maxdepth 1 -name '*.mirel' | head -n 1)
[[ -n $imported ]] || fail "the imported project is gone"
if [[ -d $imported/.history-retention ]] && [[ -n $(ls -A "$imported/.history-retention") ]]; then
  fail "the history retention lease was left behind"
fi
echo "end-to-end run passed"
