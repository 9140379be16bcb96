#!/usr/bin/env bash
# The person edits the background image's settings in the real application while the agent's
# helper (tools/endtoend, through writers_under_churn.py) writes another field of the same
# section, then the same field: the person imports an image through the background inspector's
# file dialog, then
#   1. types the image's blur several times while the helper writes its saturation (each saved
#      blur must still stand before the next is typed);
#   2. drags the blur slider across the helper's writes, a step for each of its commits;
#   3. types the saturation while the helper writes it too;
#   4. imports another image while the helper writes the sky's saturation, the application stopped (SIGSTOP) once the
#      import's prepared receipt is on disk, its lock file replaced so that the helper commits
#      (and recovers the import) meanwhile, then continued: the import is told as it ended, and
#      once the workspace is closed, every copy in the package's Backgrounds folder is one the
#      document references.
# Each typed value must be in project.json within a second of its Return (or a refusal shows in
# the application's log); every commit of the window holds the helper's saturation it met (read
# from the package's transaction journal); the blur stays what the person last committed while
# the helper writes; and the helper's own checks hold (writers_under_churn.py: no acknowledged
# commit overwritten, no refused one written). In the third step a same-field write of the person
# may stand or be refused in words, never dropped without one.
#
# usage: background_two_writers.sh <Mirel executable> <output folder>
#   MIREL_E2E_OUTSIDE_INTERVAL  the pause between two of the helper's writes (default 0.2)
#   MIREL_E2E_LOCK_CHURN        remove|replace: the lock files are removed or replaced in a loop
#   MIREL_E2E_EDITS             the number of blur values typed in step 1 (default 8)
#   MIREL_E2E_LAND_SECONDS      how soon a typed value must be on disk (default 1)
#   MIREL_E2E_STEPS             the numbered steps to run (default 1234)
#   MIREL_E2E_IMPORT_STOP=0     step 4 imports without stopping the application; =kill kills it
# Exit 77 (skipped) only when Xvfb is not installed.
set -euo pipefail

mirel=$(realpath "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../../.." && pwd)
output=$(realpath -m "$2")

if [[ -z ${MIREL_E2E_UNDER_XVFB:-} ]]; then
  if ! command -v Xvfb >/dev/null 2>&1; then
    echo "Xvfb is not installed: skipped"
    exit 77
  fi
  MIREL_E2E_UNDER_XVFB=1 exec "$here/../on_virtual_display.sh" "$0" "$mirel" "$output"
fi
# shellcheck source=xdrive.sh
source "$here/xdrive.sh"

interval=${MIREL_E2E_OUTSIDE_INTERVAL:-0.2}
edits=${MIREL_E2E_EDITS:-8}
land_seconds=${MIREL_E2E_LAND_SECONDS:-1}
steps=${MIREL_E2E_STEPS:-1234}
saved=""
helper=$(dirname "$mirel")/../../tools/endtoend/MirelEndToEndAgentHelper
rm -rf "$output"
mkdir -p "$output"
home=$(mktemp -d)
app_pid="" writer=""
cleanup() {
  [[ -z $writer ]] || kill "$writer" 2>/dev/null || true
  if [[ -n $app_pid ]]; then
    kill -- "-$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  cp "$home"/*.log "$output/" 2>/dev/null || true
  rm -rf "$home"
  true
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

data=$home/.local/share
mkdir -p "$data" "$home/.cache" "$home/.config" "$home/runtime" "$home/media"
chmod 700 "$home/runtime"
export HOME=$home XDG_DATA_HOME=$data XDG_CACHE_HOME=$home/.cache XDG_CONFIG_HOME=$home/.config \
  XDG_RUNTIME_DIR=$home/runtime LANG=en_US.UTF-8 LANGUAGE= LC_ALL= MIREL_SERVICE_URL=
unset MIREL_HOME_OVERRIDE
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:intercept_tls_get_addr=0
library=$data/Mirel/Projects
mkdir -p "$library"
package=$(python3 "$root/tools/screenshots/make_project_package.py" "$root/Resources" "$library" \
  project_background_two_writers "Background Two Writers")
document=$package/project.json
ffmpeg -loglevel error -y -f lavfi -i color=c=red:size=640x360 -frames:v 1 "$home/media/red.png"

step=start
fail() {
  echo "FAILED at step \"$step\": $*"
  import -window root "$output/failed.png" 2>/dev/null || true
  cp -r "$package/project.json" "$package/.transactions" "$output/" 2>/dev/null || true
  tail -n 60 "$home/app.log" 2>/dev/null || true
  exit 1
}
drive_failed() { fail "$@"; }
begin() {
  step=$1
  echo "[$((SECONDS))s] $step"
}

# Where the workspace (1328 x 918) shows what the round clicks, in window coordinates.
image_mode_x=1257 image_mode_y=266        # the background type "Image"
drop_zone_x=1140 drop_zone_y=478          # the image's drop zone, which opens the file dialog
inspector_scroll_x=1306 inspector_scroll_y=690
blur_field_x=1256 blur_field_y=276        # with the inspector scrolled a page down
blur_track_left_x=1005 blur_track_y=336
saturation_field_x=1256 saturation_field_y=431

# The image's presentation on disk, as "<revision> <blur> <saturation>".
presentation() {
  python3 -c '
import json, sys
document = json.load(open(sys.argv[1]))
found = document["environment"]["background"]["image"]["presentation"]
print(document["revision"], found["blurRadius"], found["saturation"])
' "$document"
}

# Succeeds when the numbers $1 and $2 are equal (within 1e-9).
same_number() {
  python3 -c 'import sys; sys.exit(abs(float(sys.argv[1]) - float(sys.argv[2])) > 1e-9)' "$1" "$2"
}

begin "open the project and import a background image"
setsid "$mirel" "$package" >"$home/app.log" 2>&1 &
app_pid=$!
workspace=$(wait_for_window 300 "Background Two Writers") || fail "the workspace never opened"
wait_for_canvas "$workspace" 300 >/dev/null || fail "the canvas was never drawn"
focus_window "$workspace"
xdotool key ctrl+2
sleep 1.5
click_in "$workspace" $image_mode_x $image_mode_y
sleep 1.5
click_in "$workspace" $drop_zone_x $drop_zone_y
choose_file "$home/media/red.png" "Open" 60 >/dev/null || fail "the file dialog did not take the image"
wait_for_file "$package/Assets/Backgrounds/*" 60 >/dev/null || fail "the image was not imported"
sleep 1
click_in "$workspace" $inspector_scroll_x $inspector_scroll_y
sleep 1
import -window root "$output/inspector.png"

# The helper writes field $1 until the file $2 exists; its output goes to $3.
start_writer() {
  local churn=()
  [[ -z ${MIREL_E2E_LOCK_CHURN:-} ]] || churn=(--lock-churn "$MIREL_E2E_LOCK_CHURN")
  python3 "$here/writers_under_churn.py" "$helper" "$3" --package "$package" --fields "$1" \
    --interval "$interval" --seconds 3000 --stop-file "$2" --foreign-values "$home/typed" \
    --copies-kept-open "${churn[@]}" >"$3.txt" 2>&1 &
  writer=$!
}
# The number of the helper's acknowledged commits so far in output $1.
helper_commits() {
  cat "$1"/writer-0.jsonl 2>/dev/null | grep -c '"request"' || true
}
# Waits for the helper of output $1 to acknowledge more than $2 commits.
helper_commits_past() {
  local deadline=$((SECONDS + 120))
  until (($(helper_commits "$1") > $2)); do
    kill -0 "$writer" 2>/dev/null || fail "the helper ended: $(cat "$1.txt")"
    ((SECONDS < deadline)) || fail "the helper acknowledged no commit past $2"
    sleep 0.05
  done
}
stop_writer() {
  touch "$2"
  local status=0
  wait "$writer" || status=$?
  writer=""
  echo "  helper: $(grep -v '^  ' "$1.txt" | tail -n 3 | tr '\n' ' ')"
  grep '^  refused' "$1.txt" | sed 's/^/  /' || true
  ((status == 0)) || fail "the helper's checks failed: $(cat "$1.txt")"
}

# Types $3 into the field at ($1, $2) and waits until the document's field $4 (blur or
# saturation) holds it; sets took to the seconds it took, or to the refusal the log shows past
# line $5 (whose alert it dismisses). Fails when it never lands and nothing is refused.
type_and_wait() {
  local x=$1 y=$2 value=$3 field=$4 logged=$5 started deadline now first_revision
  echo "$value" >>"$home/typed"
  focus_window "$workspace"
  click_in "$workspace" "$x" "$y"
  xdotool key ctrl+a BackSpace
  xdotool type --delay 60 "$value"
  read -r first_revision _ <<<"$(presentation)"
  # What the field shows as the edit ends, for a value that is then neither saved nor refused.
  import -window root -crop 340x60+1180+400 "$output/typed-$field-$value.png" 2>/dev/null || true
  xdotool key Return
  # The second counts from the key that commits the value.
  started=$(date +%s.%N)
  deadline=$((SECONDS + 60))
  while true; do
    read -r _ blur saturation <<<"$(presentation)"
    if [[ $field == blur ]] && same_number "$blur" "$value"; then
      break
    fi
    if [[ $field == saturation ]] && same_number "$saturation" "$value"; then
      break
    fi
    # A value of the field the other writer writes too may be written over at once: the window's
    # commit of it in the journal counts.
    if [[ $field == saturation ]] && window_committed_saturation "$value" "$first_revision"; then
      break
    fi
    if tail -n "+$((logged + 1))" "$home/app.log" | grep -q "showing the alert"; then
      took="refused: $(tail -n "+$((logged + 1))" "$home/app.log" | grep "showing the alert" |
        head -1 | sed 's/.*showing the alert //')"
      dismiss_alert
      return 0
    fi
    ((SECONDS < deadline)) || fail "the typed $field $value was neither saved nor refused (on disk: $blur $saturation)"
    sleep 0.02
  done
  now=$(date +%s.%N)
  took=$(python3 -c 'import sys; print("%.2f" % (float(sys.argv[2]) - float(sys.argv[1])))' \
    "$started" "$now")
}

# Succeeds when a background commit of the window past revision $2 wrote the saturation $1.
window_committed_saturation() {
  python3 - "$package" "$1" "$2" <<'EOF'
import base64, glob, json, os, sys
package, value, after = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
for path in glob.glob(os.path.join(package, ".transactions", "scene-v1", "committed", "*.json")):
    try:
        receipt = json.load(open(path))
        if receipt["key"]["useCase"] != "mirel.scene.background.update" or \
                not receipt["result"]["changed"] or receipt["result"]["revision"] <= after:
            continue
        payload = json.loads(base64.b64decode(receipt["responsePayload"]))
        if abs(payload["settings"]["image"]["presentation"]["saturation"] - value) < 1e-9:
            sys.exit(0)
    except (OSError, ValueError, KeyError):
        pass
sys.exit(1)
EOF
}

# Dismisses the alert that names what could not be saved, once it shows.
dismiss_alert() {
  local deadline=$((SECONDS + 30)) id title
  while ((SECONDS < deadline)); do
    for id in $(xdotool search --onlyvisible --name 'Not Updated|could not be saved' 2>/dev/null || true); do
      title=$(xdotool getwindowname "$id" 2>/dev/null || true)
      focus_window "$id"
      xdotool key Return
      wait_for_window_gone 10 "$title" >/dev/null || fail "the alert \"$title\" stayed"
      return 0
    done
    sleep 0.2
  done
  fail "no alert showed for the refusal the log told"
}

# Checks the window's background commits of the journal against the helper's log of output $1:
# each holds the helper's saturation it met; at least $2 of them fell among the helper's commits.
check_window_commits() {
  python3 - "$package" "$1/writer-0.jsonl" "${2:-1}" <<'EOF' || fail "a window commit lost the helper's value"
import base64, bisect, glob, json, os, sys
package, log, needed = sys.argv[1:4]
entries = [json.loads(line) for line in open(log) if line.strip()]
read = [entry for entry in entries if entry.get("read")]
commits = [entry for entry in entries if "request" in entry]
window = {}
for path in glob.glob(os.path.join(package, ".transactions", "scene-v1", "committed", "*.json")):
    receipt = json.load(open(path))
    if receipt["state"] != "committed" or not receipt["result"]["changed"]:
        continue
    if receipt["key"]["useCase"] == "mirel.scene.background.update" and \
            receipt["result"]["revision"] > read[0]["revision"]:
        window[receipt["result"]["revision"]] = json.loads(
            base64.b64decode(receipt["responsePayload"]))
met = [(read[0]["revision"], read[0]["value"])] + [(e["revision"], e["value"]) for e in commits]
revisions = [revision for revision, _ in met]
lost = []
def saturation(payload):
    text = json.dumps(payload)
    settings = payload.get("settings", payload)
    return settings["image"]["presentation"]["saturation"]
for revision in sorted(window):
    revision_met, value = met[bisect.bisect_left(revisions, revision) - 1]
    if abs(saturation(window[revision]) - value) > 1e-9:
        lost.append("revision %d holds saturation %r where the helper's %r of revision %d stood"
                    % (revision, saturation(window[revision]), value, revision_met))
among = [r for r in window if commits and commits[0]["revision"] < r < commits[-1]["revision"]]
print("  %d commits of the helper, %d of the window (%s), %d among the helper's"
      % (len(commits), len(window), ", ".join(map(str, sorted(window))), len(among)))
if lost:
    sys.exit("; ".join(lost))
if len(among) < int(needed):
    sys.exit("only %d window commits fell among the helper's" % len(among))
EOF
}

if [[ $steps == *1* ]]; then
begin "type the blur while the helper writes the saturation"
out=$output/saturation-writer
start_writer image.presentation.saturation "$home/stop-1" "$out"
helper_commits_past "$out" 1
late=0 saved=""
for ((edit = 1; edit <= edits; edit++)); do
  before=$(helper_commits "$out")
  helper_commits_past "$out" $((before + 1))
  # The blur saved last still stands after the helper's writes since.
  if [[ -n $saved ]]; then
    read -r revision blur _ <<<"$(presentation)"
    same_number "$blur" "$saved" || fail "the saved blur $saved is gone at revision $revision: $blur"
  fi
  value=$((edit * 3)).5
  logged=$(wc -l <"$home/app.log")
  type_and_wait $blur_field_x $blur_field_y "$value" blur "$logged"
  echo "  blur $value: $took"
  [[ $took == refused* ]] && fail "the blur $value was refused though the helper wrote the saturation: $took"
  python3 -c 'import sys; sys.exit(float(sys.argv[1]) > float(sys.argv[2]))' "$took" \
    "$land_seconds" || late=$((late + 1))
  saved=$value
done
stop_writer "$out" "$home/stop-1"
check_window_commits "$out" 2
((late == 0)) || fail "$late of $edits typed blur values took more than $land_seconds s to land"

fi
if [[ $steps == *2* ]]; then
begin "drag the blur slider across the helper's writes of the saturation"
out=$output/drag-writer
start_writer image.presentation.saturation "$home/stop-2" "$out"
helper_commits_past "$out" 1
eval "$(xdotool getwindowgeometry --shell "$workspace")"
# shellcheck disable=SC2153  # set by the eval
xdotool mousemove $((X + blur_track_left_x)) $((Y + blur_track_y)) mousedown 1
for ((move = 1; move <= 6; move++)); do
  before=$(helper_commits "$out")
  helper_commits_past "$out" "$before"
  xdotool mousemove $((X + blur_track_left_x + move * 20)) $((Y + blur_track_y))
done
xdotool mousemove $((X + blur_track_left_x + 140)) $((Y + blur_track_y)) mouseup 1
before=$(helper_commits "$out")
helper_commits_past "$out" $((before + 2))
stop_writer "$out" "$home/stop-2"
check_window_commits "$out" 0
read -r _ blur saturation <<<"$(presentation)"
last=$(grep '"request"' "$out/writer-0.jsonl" | tail -n 1 | python3 -c 'import json,sys; print(json.loads(sys.stdin.readline())["value"])')
same_number "$saturation" "$last" ||
  fail "the helper's last saturation $last is gone after the drag: $saturation"
[[ -z $saved ]] || ! same_number "$blur" "$saved" || fail "the drag left the blur at the typed $saved"
echo "  the drag left blur $blur beside the helper's saturation $saturation"

fi
if [[ $steps == *3* ]]; then
begin "type the saturation while the helper writes it too"
out=$output/same-field-writer
start_writer image.presentation.saturation "$home/stop-3" "$out"
helper_commits_past "$out" 1
for value in 2.5 3.5 4.5; do
  before=$(helper_commits "$out")
  helper_commits_past "$out" $((before + 1))
  logged=$(wc -l <"$home/app.log")
  type_and_wait $saturation_field_x $saturation_field_y "$value" saturation "$logged"
  echo "  saturation $value: $took"
done
stop_writer "$out" "$home/stop-3"

fi
# The files of the package's Backgrounds folder that the document references no asset of.
unreferenced_copies() {
  python3 - "$package" <<'EOF'
import json, os, sys
package = sys.argv[1]
document = json.load(open(os.path.join(package, "project.json")))
referenced = {asset.get("relativePath") for asset in document.get("assets", [])}
folder = os.path.join(package, "Assets", "Backgrounds")
for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
    if "Assets/Backgrounds/" + name not in referenced:
        print(name)
EOF
}

# The identifier of the background image's asset on disk.
background_asset() {
  python3 -c '
import json, sys
print(json.load(open(sys.argv[1]))["environment"]["background"]["image"]["reference"]["assetID"])
' "$document"
}

if [[ $steps == *4* ]]; then
begin "import an image, stopped after its prepared receipt while the helper writes"
ffmpeg -loglevel error -y -f lavfi -i color=c=blue:size=640x360 -frames:v 1 "$home/media/blue.png"
first_asset=$(background_asset)
out=$output/import-writer
# A field of the section the import leaves alone (the image's own settings come with the image).
start_writer sky.saturation "$home/stop-4" "$out"
helper_commits_past "$out" 1
focus_window "$workspace"
click_in "$workspace" $inspector_scroll_x 200
sleep 1
import -window root "$output/before-import.png"
# Stops the application as soon as the import's prepared receipt is there, replaces the lock file
# so that the helper can lock a new one, waits for five more of the helper's commits, continues.
# MIREL_E2E_IMPORT_STOP=0 leaves the application running, for comparison.
# MIREL_E2E_IMPORT_STOP=kill kills it (SIGKILL) instead; it is started again once the helper has
# committed (and recovered the import), and its workspace closed.
stop_mode=${MIREL_E2E_IMPORT_STOP:-1}
python3 - "$package" "$library/.locks" "$app_pid" "$out/writer-0.jsonl" "$output/stopped.txt" \
  "$stop_mode" <<'EOF' &
import glob, os, signal, sys, tempfile, time
package, locks, pid, log, report = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
if sys.argv[6] == "0":
    open(report, "w").write("not stopped\n")
    sys.exit(0)
pending = os.path.join(package, ".transactions", "scene-v1", "pending.json")
def commits():
    return sum('"request"' in line for line in open(log))
deadline = time.time() + 120
while time.time() < deadline:
    try:
        with open(pending) as handle:
            if "mediaRecovery" in handle.read():
                break
    except OSError:
        pass
    time.sleep(0.0005)
else:
    open(report, "w").write("never saw the import's prepared receipt\n")
    sys.exit(0)
if sys.argv[6] == "kill":
    os.kill(pid, signal.SIGKILL)
    before = commits()
    while commits() < before + 5 and time.time() < deadline:
        time.sleep(0.05)
    open(report, "w").write("killed with the prepared receipt; the helper committed %d times "
                            "since\n" % (commits() - before))
    sys.exit(0)
os.kill(pid, signal.SIGSTOP)
before = commits()
replaced = 0
while commits() < before + 5 and time.time() < deadline:
    for path in glob.glob(os.path.join(locks, "*.lock")):
        handle, fresh = tempfile.mkstemp(dir=locks, prefix=".fresh-")
        os.close(handle)
        os.rename(fresh, path)
        replaced += 1
    time.sleep(0.05)
os.kill(pid, signal.SIGCONT)
open(report, "w").write("stopped with the prepared receipt; %d lock files replaced; the helper "
                        "committed %d times meanwhile\n" % (replaced, commits() - before))
EOF
stopper=$!
logged=$(wc -l <"$home/app.log")
click_in "$workspace" $drop_zone_x $((drop_zone_y + 50))
choose_file "$home/media/blue.png" "Open" 60 >/dev/null || fail "the file dialog did not take the second image"
wait "$stopper" || true
echo "  $(cat "$output/stopped.txt")"
# The import ends either way: the new copy is the background's image, or its failure shows.
deadline=$((SECONDS + 60))
until [[ $stop_mode == kill || $(background_asset) != "$first_asset" ]]; do
  if tail -n "+$((logged + 1))" "$home/app.log" | grep -q "showing the alert"; then
    echo "  the import was refused: $(tail -n "+$((logged + 1))" "$home/app.log" |
      grep "showing the alert" | head -1 | sed 's/.*showing the alert //')"
    dismiss_alert
    break
  fi
  ((SECONDS < deadline)) || fail "the import neither landed nor was refused"
  sleep 0.2
done
if [[ $(background_asset) == "$first_asset" ]]; then
  echo "  the import is not in the project (the background's image is still the first)"
else
  echo "  the import is in the project"
fi
before=$(helper_commits "$out")
helper_commits_past "$out" $((before + 3))
stop_writer "$out" "$home/stop-4"
tail -n "+$((logged + 1))" "$home/app.log" | grep -v "D-Bus" | sed 's/^/  log: /' | head -8 || true
echo "  copies no document references while the workspace is open (its undo may need them):" \
  "$(unreferenced_copies | tr '\n' ' ')"
fi

# Once the workspace is closed, no copy the document does not reference stays in the package.
begin "close the workspace and look for copies no document references"
if [[ ${stop_mode:-} == kill ]]; then
  wait "$app_pid" 2>/dev/null || true
  [[ ! -e $package/.transactions/scene-v1/pending.json ]] ||
    fail "the killed import's prepared receipt is still there after the helper's commits"
  setsid "$mirel" "$package" >>"$home/app.log" 2>&1 &
  app_pid=$!
  workspace=$(wait_for_window 300 "Background Two Writers") || fail "the workspace never opened again"
  wait_for_canvas "$workspace" 300 >/dev/null || fail "the canvas was never drawn again"
fi
python3 "$here/close_window.py" "$workspace" || fail "could not ask the window to close"
wait_for_window_gone 60 "Background Two Writers" >/dev/null || fail "the workspace did not close"
deadline=$((SECONDS + 30))
until [[ -z $(unreferenced_copies) ]]; do
  ((SECONDS < deadline)) || fail "copies no document references are kept: $(unreferenced_copies)"
  sleep 0.5
done
echo "background round passed in ${SECONDS}s"
