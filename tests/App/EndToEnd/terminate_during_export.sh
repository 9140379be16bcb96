#!/usr/bin/env bash
# SIGTERM to the real executable, on a virtual X server, while an export runs and the Quit question
# is open (the question runs an event loop of its own): the application ends with status 0, the
# export's staging folder beside its destination and its journal entry are gone, no movie is left
# half written, the project document is whole, and nothing crashed or was reported by a sanitizer.
#
# usage: terminate_during_export.sh <Mirel executable>
# Exit 77 (skipped) only when Xvfb is not installed.
set -euo pipefail

mirel=$(realpath "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../../.." && pwd)

if [[ -z ${MIREL_TERM_UNDER_XVFB:-} ]]; then
  if ! command -v Xvfb >/dev/null 2>&1; then
    echo "Xvfb is not installed: skipped"
    exit 77
  fi
  MIREL_TERM_UNDER_XVFB=1 exec "$here/../on_virtual_display.sh" "$0" "$mirel"
fi
for tool in xdotool python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/bootstrap installs it)"; exit 1; }
done
# shellcheck source=xdrive.sh
source "$here/xdrive.sh"

home=$(mktemp -d)
app_pid=""
cleanup() {
  [[ -z $app_pid ]] || { kill -- "-$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; }
  rm -rf "$home"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*"
  tail -n 100 "$home/app.log" 2>/dev/null || true
  exit 1
}
drive_failed() { fail "$@"; }

data=$home/.local/share
mkdir -p "$data" "$home/.cache" "$home/.config" "$home/runtime" "$home/out" "$home/outside"
chmod 700 "$home/runtime"
export HOME=$home XDG_DATA_HOME=$data XDG_CACHE_HOME=$home/.cache XDG_CONFIG_HOME=$home/.config \
  XDG_RUNTIME_DIR=$home/runtime LANG=en_US.UTF-8 LANGUAGE= LC_ALL= MIREL_SERVICE_URL=
unset MIREL_HOME_OVERRIDE
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:intercept_tls_get_addr=0
deadline_seconds=${MIREL_E2E_SECONDS:-600}
package=$(python3 "$root/tools/screenshots/make_project_package.py" "$root/Resources" \
  "$home/outside" project_terminated_export "Terminated Export")

setsid "$mirel" "$package" >"$home/app.log" 2>&1 &
app_pid=$!
workspace=$(wait_for_window "$deadline_seconds" "Terminated Export") || fail "no workspace window"
wait_for_canvas "$workspace" "$deadline_seconds" >/dev/null || fail "the canvas was never drawn"

# The export popover's quick level, and its Export Video: the default (4K) export runs long.
deadline=$((SECONDS + 120))
until wait_for_pixel "$workspace" 860 300 5 dark >/dev/null 2>&1; do
  focus_window "$workspace"
  xdotool key shift+ctrl+e
  ((SECONDS < deadline)) || fail "the export popover never opened"
done
sleep 1
click_in "$workspace" 841 655
choose_file "$home/out/movie.mp4" "Export" 60 || fail "no export file dialog"
wait_for_file "$home/out/.movie.mp4.mirel-staging-*" 60 >/dev/null || fail "the export never began"

deadline=$((SECONDS + 120))
until [[ -n $(visible_window "Quit Mirel") ]]; do
  focus_window "$workspace"
  xdotool key ctrl+q
  sleep 1
  ((SECONDS < deadline)) || fail "the Quit question never showed"
done
compgen -G "$home/out/.movie.mp4.mirel-staging-*" >/dev/null || fail "the export ended early"

kill -TERM "$app_pid"
deadline=$((SECONDS + 120))
while kill -0 "$app_pid" 2>/dev/null; do
  ((SECONDS < deadline)) || fail "Mirel did not end after SIGTERM"
  sleep 0.5
done
status=0
wait "$app_pid" || status=$?
app_pid=""
((status == 0)) || fail "Mirel ended with status $status"

leftovers=$(ls -A "$home/out")
[[ -z $leftovers ]] || fail "left beside the destination: $leftovers"
journal=$data/Mirel/RenderStaging
[[ ! -d $journal || -z $(ls -A "$journal") ]] || fail "staging journal left: $(ls -A "$journal")"
python3 -c 'import json, sys; json.load(open(sys.argv[1]))' "$package/project.json" ||
  fail "the project document is not whole"
! compgen -G "$data/Mirel/CrashReports/Mirel-*.ips" >/dev/null || fail "Mirel wrote a crash report"
if grep -Eq 'ERROR: AddressSanitizer|runtime error:|SUMMARY: (Address|UndefinedBehavior)Sanitizer' \
  "$home/app.log"; then
  fail "a sanitizer reported an error"
fi
echo "terminated during an export: passed in ${SECONDS}s"
