#!/usr/bin/env bash
# End-to-end run of the real executable on a virtual X server, on a temporary home, driven with
# xdotool through the interface's own windows, keys and dialogs:
#   1. open Settings (ctrl+,) over the dashboard, switch the language to Simplified Chinese and
#      back through its language menu, and close it with Escape;
#      then create a project from the dashboard's "Workspace" template;
#   2. put a screen video on its laptop through the file dialog, and shipped music on the scene;
#   3. export the smallest movie (320 x 180, 24 fps) and wait for the workspace to close itself;
#   4. open that project again and close its window at once, while its devices still load;
#   5. open a project package through a second start, which hands it to the running instance;
#   6. ask to quit and cancel the question; open the export popover and close it;
#   7. install a font into the home's font folder while Mirel runs, wait for fontconfig to see it,
#      then add a label and type its text; while the agent's helper (tools/endtoend) writes
#      another field of the same section five times a second and stops before the person's last
#      edit, type the top label, type the shadow weight, and drag the shadow weight slider: every
#      revision the window committed holds the agent's value it met (read from the package's
#      transaction journal), and both writers' last values are on disk; remove the label's font
#      while its label is edited; edit the label on a full disk (as root);
#   8. delete the first project's screen video copy and open it from Recent: it opens and the
#      missing file is named;
#   9. open the package by a start again, close its workspace with Ctrl+W addressed to it, and
#      start once more: the workspace opens;
#  10. quit with the workspace open (ctrl+Q, confirmed).
# It fails on any sanitizer report in the application's output, any crash report the application
# wrote, a non-zero exit status, or a step whose window or file never appears: the message names
# the step, and a screenshot of the screen is saved as <output>/failed-<step>.png with the logs.
#
# usage: run_end_to_end.sh <Mirel executable> [output folder]
#   The output folder (default: end-to-end next to the executable's build folder) is emptied first.
#   MIREL_E2E_LAUNCHER is a command to start the application under (see below).
#   MIREL_E2E_MALLOC_CHECKS=1 starts the application under glibc's malloc checks (MALLOC_CHECK_=3,
#   MALLOC_PERTURB_), so that a bad free inside a library aborts at once; for a build without the
#   sanitizers.
#   MIREL_E2E_OUTSIDE_INTERVAL is the pause, in seconds, between two writes of the agent's helper
#   in the rounds where it writes while the person edits (default 0.2: five a second).
#   MIREL_E2E_LOCK_CHURN, when set, is the pause in seconds between two removals of the project
#   lock files, done in a loop while the agent's helper and the person write (the rounds of step 7
#   until the label's font is removed): every outcome told must still be true.
#   MIREL_E2E_SECONDS scales every deadline (default 600 for the longest waits; a sanitized build
#   on a busy machine renders slowly, and each wait ends as soon as its event happens).
# Exit 77 (skipped) only when Xvfb is not installed.
set -euo pipefail

mirel=$(realpath "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../../.." && pwd)
output=$(realpath -m "${2:-$(dirname "$mirel")/../../end-to-end}")

if [[ -z ${MIREL_E2E_UNDER_XVFB:-} ]]; then
  if ! command -v Xvfb >/dev/null 2>&1; then
    echo "Xvfb is not installed: skipped"
    exit 77
  fi
  MIREL_E2E_UNDER_XVFB=1 exec "$here/../on_virtual_display.sh" "$0" "$mirel" "$output"
fi

for tool in xdotool xprop python3 import ffmpeg ffprobe fc-list; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/bootstrap installs it)"; exit 1; }
done
# shellcheck source=xdrive.sh
source "$here/xdrive.sh"

long=${MIREL_E2E_SECONDS:-600}
outside_interval=${MIREL_E2E_OUTSIDE_INTERVAL:-0.2}
short=$((long / 4))

rm -rf "$output"
mkdir -p "$output"
home=$(mktemp -d)
app_pid=""
step="start"
cleanup() {
  # The application and whatever it started (its runtime host) form one process group.
  if [[ -n $app_pid ]]; then
    kill -- "-$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  [[ -z ${lock_churn:-} ]] || kill "$lock_churn" 2>/dev/null || true
  [[ -z ${small_disk:-} ]] || umount -l "$small_disk" 2>/dev/null || true
  rm -rf "$home"
  true  # the script's own status stands
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

# The home's own folders, as the desktop's defaults under $HOME would have them.
data=$home/.local/share
mkdir -p "$data" "$home/.cache" "$home/.config" "$home/runtime" "$home/media" "$home/out" \
  "$home/outside" "$data/fonts"
chmod 700 "$home/runtime"
export HOME=$home XDG_DATA_HOME=$data XDG_CACHE_HOME=$home/.cache XDG_CONFIG_HOME=$home/.config \
  XDG_RUNTIME_DIR=$home/runtime LANG=en_US.UTF-8 LANGUAGE= LC_ALL= MIREL_SERVICE_URL=
unset MIREL_HOME_OVERRIDE
# The system's font configuration with a rescan interval of one second instead of thirty, so a
# font installed while Mirel runs is taken in by fontconfig's next call after a second.
cat >"$home/fonts.conf" <<'EOF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="no">/etc/fonts/fonts.conf</include>
  <config><rescan><int>1</int></rescan></config>
</fontconfig>
EOF
export FONTCONFIG_FILE=$home/fonts.conf
# The leak check stays off for the application: its X, font and Mesa libraries keep caches until
# exit that LeakSanitizer reports, and the sanitizer's exit-time tracer is unreliable over Mesa's
# thread-locals (see scripts/test); the unit tests check our own memory for leaks. Address and
# undefined-behaviour errors still end the program with a report.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:intercept_tls_get_addr=0
library=$data/Mirel/Projects
crash_reports=$data/Mirel/CrashReports
sanitizer_pattern='ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:|SUMMARY: (Address|UndefinedBehavior|Leak)Sanitizer|WARNING: AddressSanitizer'

# Keeps the logs and a screenshot, names the failed step and what went wrong, and ends the run.
fail() {
  echo "FAILED at step \"$step\": $*"
  local picture=$output/failed-${step// /-}.png
  import -window root "$picture" 2>/dev/null && echo "screenshot: $picture"
  echo "--- shown windows"
  visible_titles | sed 's/^/  /'
  if [[ -n $app_pid ]] && ! kill -0 "$app_pid" 2>/dev/null; then
    local status=0
    wait "$app_pid" || status=$?
    app_pid=""
    echo "--- Mirel ended with status $status"
  fi
  report_crashes || true
  if grep -Eq "$sanitizer_pattern" "$home"/*.log 2>/dev/null; then
    echo "--- a sanitizer reported an error (in the output below)"
  fi
  cp "$home"/*.log "$home"/*.jsonl "$output/" 2>/dev/null || true
  # The labelled project's document and transaction journal, for the two-writer rounds.
  local labelled
  labelled=$(grep -l "Launch day" "$library"/*.mirel/project.json 2>/dev/null | head -1 || true)
  if [[ -n $labelled ]]; then
    mkdir -p "$output/labelled-project"
    cp -r "$labelled" "$(dirname "$labelled")/.transactions" "$output/labelled-project/" \
      2>/dev/null || true
  fi
  echo "--- application output (last 200 lines; whole in $output/app.log)"
  tail -n 200 "$home/app.log" 2>/dev/null || true
  exit 1
}
# A click xdrive.sh could not make (its window gone) fails the step the same way.
drive_failed() { fail "$@"; }

# Succeeds when the application wrote a crash report.
crash_reports_written() {
  compgen -G "$crash_reports/Mirel-*.ips" >/dev/null
}

# Prints the crash reports the application wrote and fails when there is one.
report_crashes() {
  local report found=""
  for report in "$crash_reports"/Mirel-*.ips; do
    [[ -e $report ]] || continue
    found=1
    cp "$report" "$output/"
    echo "--- crash report $(basename "$report")"
    cat "$report"
  done
  [[ -z $found ]]
}

# Runs a wait; on failure, fails the step with the wait's own message.
expect() {
  local message status=0
  message=$( { "$@" >/dev/null; } 2>&1) || status=$?
  ((status == 0)) || fail "${message:-$1 failed}"
}

# Waits up to $2 seconds for a window titled $3 and sets the variable named $1 to its identifier,
# or fails the step.
window_of() {
  local id
  id=$(wait_for_window "$2" "$3" 2>"$home/wait.err") || fail "$(cat "$home/wait.err")"
  printf -v "$1" '%s' "$id"
}

# Gives the window $1 the focus and presses the keys $2 until the check "${@:3}" (a short wait)
# succeeds: a key sent before the window has the focus, or while it is busy, may be lost.
press_until() {
  local window=$1 keys=$2 deadline=$((SECONDS + short))
  shift 2
  while true; do
    focus_window "$window"
    # shellcheck disable=SC2086
    xdotool key $keys
    "$@" >/dev/null 2>&1 && return 0
    app_alive || fail "Mirel ended after the keys $keys"
    ((SECONDS < deadline)) || fail "the keys $keys had no effect: $("$@" 2>&1 >/dev/null)"
  done
}

# Clicks the window $1 at ($2, $3) until the check "${@:4}" succeeds: a window busy with another
# one closing may take a click only as one that brings it forward.
click_until() {
  local window=$1 px=$2 py=$3 deadline=$((SECONDS + short))
  shift 3
  while true; do
    focus_window "$window"
    click_in "$window" "$px" "$py"
    "$@" >/dev/null 2>&1 && return 0
    app_alive || fail "Mirel ended after a click"
    ((SECONDS < deadline)) || fail "the click at ($px, $py) had no effect: $("$@" 2>&1 >/dev/null)"
  done
}

begin() {
  step=$1
  echo "[$((SECONDS))s] $step"
}

# Chooses language $2 (1 English, 2 简体中文) in the Settings window $1 through its language menu,
# until a window titled $3 shows. While the previous choice saves, a busy bar stands in for the
# menu's button: a click that opened no menu is given again.
choose_language() {
  local window=$1 keys=Return title=$3 deadline=$((SECONDS + short)) before i
  for ((i = 0; i < $2; i++)); do keys="Down $keys"; done
  while true; do
    before=$(xdotool search --onlyvisible --name '' 2>/dev/null | sort)
    focus_window "$window"
    click_in "$window" $language_x $language_y
    # The menu is a window of its own: one that was not there before the click.
    if [[ -n $(comm -13 <(echo "$before") <(xdotool search --onlyvisible --name '' 2>/dev/null |
      sort)) ]]; then
      # shellcheck disable=SC2086
      xdotool key $keys
      wait_for_window 10 "$title" >/dev/null && return 0
    fi
    app_alive || fail "Mirel ended while the language was chosen"
    ((SECONDS < deadline)) || fail "the language menu never switched to \"$title\""
    sleep 0.5
  done
}

# The screen video (two seconds, 640 x 360 H.264) and the project package of step 5.
ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=640x360:rate=30:duration=2 -c:v libx264 \
  -pix_fmt yuv420p "$home/media/clip.mp4"
package=$(python3 "$root/tools/screenshots/make_project_package.py" "$root/Resources" \
  "$home/outside" project_end_to_end_film "End to End Film")

# Where the workspace window (1328 x 918 at its opening size) and the dashboard (1440 x 900) show
# what the run clicks, in window coordinates.
workspace_template_x=665 workspace_template_y=510  # the dashboard's "Workspace" template card
create_button_x=950 create_button_y=650            # the naming sheet's dark Create and Open
recent_x=465 recent_y=737                          # the dashboard's first recent project
second_recent_x=751                                # the second one (cards 272 wide, 14 apart)
laptop_x=461 laptop_y=311                          # the laptop on the template's canvas
strip_x=931                                        # the inspector strip's buttons, tinted blue
strip_device_y=207 strip_labels_y=302 strip_audio_y=350  # when their inspector shows
inspector_scroll_x=1306                            # the inspector's scroll bar
laptop_media_x=1195 laptop_media_y=588             # the laptop's media button in the list
music_x=1045 music_y=312                           # the audio inspector's "Morning Light"
advanced_x=382 advanced_y=660                      # the quick level's Advanced button
smaller_size_x=419 smaller_size_y=500              # the size strip's scroll-back arrow
thumb_size_x=493 thumb_size_y=501                  # the size strip's "Thumb" (320 x 180)
frames_24_x=695 frames_24_y=352                    # the frame rate 24 (both levels)
clarity_720_x=774 clarity_720_y=401                # the quick level's clarity 720p
export_file_x=841 export_file_y=641                # the advanced level's Export to File
popover_x=860 popover_y=300                        # inside the popover, over the light canvas
top_label_x=1136 top_label_y=205                   # the labels inspector's top slot
shadow_weight_x=1258 shadow_weight_y=615           # the device inspector's shadow weight field
weight_slider_right_x=1230 weight_slider_y=668     # near the right end of its slider's track
weight_slider_step=25                              # a step of the drag along that track
language_x=677 language_y=202                      # Settings' language menu (880 x 760 window)

# The library on a small disk of its own, so that a step can fill it (only as root).
small_disk=""
mkdir -p "$library"
if [[ $(id -u) == 0 ]] && mount -t tmpfs -o size=128m,mode=0700 tmpfs "$library" 2>/dev/null; then
  small_disk=$library
fi

begin "start"
# MIREL_E2E_LAUNCHER, when set, is a command the application is started under, for instance
# "gdb -batch -ex run -ex bt --args" for the backtrace of a crash (in app.log).
# shellcheck disable=SC2086
app_environment=()
if [[ -n ${MIREL_E2E_MALLOC_CHECKS:-} ]]; then
  # Since glibc 2.34 the checks live in a library of their own, loaded ahead of the program.
  app_environment=(env MALLOC_CHECK_=3 MALLOC_PERTURB_=165)
  malloc_debug=$(compgen -G "/lib/*/libc_malloc_debug.so.0" | head -n 1 || true)
  [[ -n $malloc_debug ]] || { echo "glibc's libc_malloc_debug.so.0 is missing"; exit 1; }
  app_environment+=("LD_PRELOAD=$malloc_debug")
fi
# shellcheck disable=SC2086
setsid "${app_environment[@]}" ${MIREL_E2E_LAUNCHER:-} "$mirel" >"$home/app.log" 2>&1 &
app_pid=$!
window_of dashboard "$long" "Mirel"
focus_window "$dashboard"

begin "switch the language both ways in Settings"
press_until "$dashboard" ctrl+comma wait_for_window 5 "Settings"
window_of settings "$short" "Settings"
# Settings is transient for the dashboard it blocks, so it stays above it.
xprop -id "$settings" WM_TRANSIENT_FOR | grep -qi "$(printf '0x%x' "$dashboard")" ||
  fail "Settings is not transient for the dashboard: $(xprop -id "$settings" WM_TRANSIENT_FOR)"
choose_language "$settings" 2 "设置"
window_of settings "$short" "设置"
choose_language "$settings" 1 "Settings"
window_of settings "$short" "Settings"
focus_window "$settings"
xdotool key Escape
expect wait_for_window_gone "$short" "Settings"
focus_window "$dashboard"

begin "create a project from a template"
expect wait_for_pixel "$dashboard" 300 300 "$short" light
click_until "$dashboard" $workspace_template_x $workspace_template_y \
  wait_for_pixel "$dashboard" $create_button_x $create_button_y 10 dark
xdotool key ctrl+a
xdotool type --delay 30 "E2E Film"
xdotool key Return
window_of workspace "$long" "E2E Film"
expect wait_for_canvas "$workspace" "$long"

begin "choose a screen video through the file dialog"
focus_window "$workspace"
click_in "$workspace" $laptop_x $laptop_y
press_until "$workspace" ctrl+3 wait_for_blue "$workspace" $strip_x $strip_device_y 10
sleep 0.5
# Two pages down the device inspector, then one back up, shows the list of devices.
click_in "$workspace" $inspector_scroll_x 690
click_in "$workspace" $inspector_scroll_x 690
sleep 0.6
click_in "$workspace" $inspector_scroll_x 200
sleep 0.6
click_in "$workspace" $laptop_media_x $laptop_media_y
expect choose_file "$home/media/clip.mp4" "Open" "$short"
expect wait_for_window_gone "$short" "Open"
expect wait_for_file "$library/*.mirel/Assets/*/asset_screen_*.mp4" "$short"

begin "add music"
press_until "$workspace" ctrl+6 wait_for_blue "$workspace" $strip_x $strip_audio_y 10
sleep 0.5
click_in "$workspace" $music_x $music_y
expect wait_for_file "$library/*.mirel/Assets/Audio/asset_audio_*" "$short"

begin "export the smallest movie"
press_until "$workspace" shift+ctrl+e wait_for_pixel "$workspace" $popover_x $popover_y 10 dark
# The quick level's smallest clarity (720p) and frame rate (24); then the advanced level, whose
# size strip, scrolled back once from 720p, shows the smallest size of all ("Thumb").
click_in "$workspace" $clarity_720_x $clarity_720_y
click_in "$workspace" $frames_24_x $frames_24_y
sleep 0.5
click_in "$workspace" $advanced_x $advanced_y
sleep 1.5
click_in "$workspace" $smaller_size_x $smaller_size_y
sleep 1
click_in "$workspace" $thumb_size_x $thumb_size_y
sleep 1
import -window root "$output/export-settings.png"
click_in "$workspace" $export_file_x $export_file_y
expect choose_file "$home/out/movie.mp4" "Export" "$short"
expect wait_for_window_gone "$short" "Export"

begin "wait for the export and the workspace to close itself"
expect wait_for_file "$home/out/movie.mp4" "$long"
expect wait_for_window_gone "$long" "E2E Film"
movie=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height,r_frame_rate \
  -of csv=p=0 "$home/out/movie.mp4" 2>&1) || fail "the movie does not read: $movie"
[[ $movie == 320,180,24/1 ]] || fail "the movie is $movie, not 320 x 180 at 24 fps"
! crash_reports_written || fail "Mirel wrote a crash report"

begin "close a workspace while it loads"
click_until "$dashboard" $recent_x $recent_y wait_for_window 20 "E2E Film"
window_of loading 1 "E2E Film"
python3 "$here/close_window.py" "$loading" || fail "could not ask the window to close"
import -window root "$output/closing-while-loading.png"
expect wait_for_window_gone "$short" "E2E Film"

begin "open a second workspace through a second start"
if ! timeout "$short" "${app_environment[@]}" "$mirel" "$package" >>"$home/second.log" 2>&1; then
  fail "the second start did not end cleanly"
fi
window_of workspace "$long" "End to End Film"
expect wait_for_canvas "$workspace" "$long"
copies=$(find "$library" -maxdepth 1 -name '*.mirel' | wc -l)
[[ $copies == 2 ]] || fail "expected two projects in the library, found $copies"

begin "ask to quit and cancel"
press_until "$workspace" ctrl+q wait_for_window 10 "Quit Mirel"
window_of alert "$short" "Quit Mirel"
focus_window "$alert"
xdotool key Escape
expect wait_for_window_gone "$short" "Quit Mirel"
[[ -n $(visible_window "End to End Film") ]] || fail "cancelling the quit closed the workspace"

begin "open and close the export popover"
press_until "$workspace" shift+ctrl+e wait_for_pixel "$workspace" $popover_x $popover_y 10 dark
xdotool key Escape
expect wait_for_pixel "$workspace" $popover_x $popover_y "$short" light

begin "install a font while Mirel runs"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$data/fonts/EndToEndSans.ttf"
# fontconfig reloads when its font folder is newer (whole seconds) than its last check, at most
# once per rescan interval (one second here): the folder is stamped a second after the copy and
# the label is added two seconds after that, once fontconfig itself lists the font.
installed=$(date +%s)
while (($(date +%s) <= installed)); do sleep 0.1; done
touch "$data/fonts"
stamped=$(date +%s)
deadline=$((SECONDS + short))
until fc-list : file | grep -q "$data/fonts/EndToEndSans.ttf"; do
  ((SECONDS < deadline)) || fail "fontconfig does not list the installed font"
  sleep 0.2
done
while (($(date +%s) < stamped + 2)); do sleep 0.1; done

begin "add a label and type"
press_until "$workspace" ctrl+5 wait_for_blue "$workspace" $strip_x $strip_labels_y 10
sleep 0.5
click_in "$workspace" $top_label_x $top_label_y
sleep 1
xdotool type --delay 60 "Launch day"
sleep 1
import -window root "$output/label.png"
xdotool key Escape
deadline=$((SECONDS + short))
until grep -q "Launch day" "$library"/*.mirel/project.json 2>/dev/null; do
  app_alive || fail "Mirel ended while the label was typed"
  ((SECONDS < deadline)) || fail "the label's text was never saved"
  sleep 0.5
done

# ---- The world changing while the label is edited ----

# The package of the project whose label the run typed.
labelled_package() {
  dirname "$(grep -l "Launch day" "$library"/*.mirel/project.json | head -1)"
}

# The agent's helper, started as Codex starts it (in the package folder) and built for these rounds
# to hear "live" for the turn its calls name (tools/endtoend: the script stands in for the runtime
# host, whose word the shipped helper needs for every change). It commits every $3 seconds (once a
# second without it) until the file $4 exists, each time at the revision it read and changing one
# field of the section, the rest written as it read it at that revision (which the commit's
# expected revision holds): with $1 "labels" the bottom label's text "Outside <n>" (the person
# types the top one), with "clay" the device appearance's clay colour, a grey of its own for each
# write (the person edits the shadow weight). A commit
# the window's own commit overtook between the read and the write is read and sent again; the
# helper fails when a commit fails, and after 3,000 commits (a round that never told it to stop).
# Its log $2 has a JSON line for the field as first read ({"revision", "value", "read": true}),
# then one for each acknowledged commit ({"revision", "value", "section"}: the revision the
# project moved to and the section as written), as check_window_commits reads it.
outside_writer() {
  python3 - "$(dirname "$mirel")/../../tools/endtoend/MirelEndToEndAgentHelper" \
    "$(labelled_package)" "$1" "$2" "${3:-1}" "$4" <<'EOF'
import json, os, subprocess, sys, time
helper, package, kind, log, interval, stop = sys.argv[1:7]
project = os.path.basename(package)[: -len(".mirel")]
server = subprocess.Popen([helper, "mcp", "serve", "--project", project, "--library",
                           "managed-default"], cwd=package, stdin=subprocess.PIPE,
                          stdout=subprocess.PIPE, text=True)
section = {"labels": "labels", "clay": "deviceAppearance"}[kind]
calls = 0
def call(name, arguments):
    global calls
    calls += 1
    # Named as Codex names a call's turn.
    meta = {"x-codex-turn-metadata": {"turn_id": "end-to-end"}}
    server.stdin.write(json.dumps({"jsonrpc": "2.0", "id": calls, "method": "tools/call",
                                   "params": {"name": name, "arguments": arguments,
                                              "_meta": meta}}) + "\n")
    server.stdin.flush()
    return json.loads(server.stdout.readline())["result"]
def field(read):
    if kind == "labels":
        return "".join(entry["text"] for entry in read["sections"]["labels"]["slots"]
                       if entry["slot"] == "bottom")
    return read["sections"]["deviceAppearance"]["clayColor"]
def record(entry):
    with open(log, "a") as out:
        out.write(json.dumps(entry) + "\n")
def same(one, other):
    if kind == "clay":
        return all(abs(one[key] - other[key]) < 1e-9 for key in ("red", "green", "blue", "alpha"))
    return one == other
held = None  # the field's value as first read, then as last acknowledged
def apply(number):
    global held
    read = call("mirel.project.read", {"section": section})["structuredContent"]
    revision = read["revision"]
    if number == 0 and calls == 1:
        record({"revision": revision, "value": field(read), "read": True})
        held = field(read)
    # Nobody else writes this field: a read showing anything else means an acknowledged commit
    # was overwritten or a refused one was written after all.
    if not same(field(read), held):
        sys.exit("revision %d holds %s where the agent's acknowledged %s stood"
                 % (revision, json.dumps(field(read)), json.dumps(held)))
    if kind == "labels":
        labels = read["sections"]["labels"]
        value = "Outside %d" % number
        slots = [entry for entry in labels["slots"] if entry["slot"] == "bottom"]
        if slots:
            slots[0]["text"] = value
        else:
            labels["slots"].append({"slot": "bottom", "text": value})
        operation = {"setDirectionalLabels": {"_0": labels}}
        written = labels
    else:
        appearance = read["sections"]["deviceAppearance"]
        # A grey no earlier write of the round used: 0.2 to 0.8 in steps of 0.002.
        grey = round(0.2 + 0.002 * (number % 300), 3)
        value = {"red": grey, "green": grey, "blue": grey, "alpha": 1}
        appearance["clayColor"] = value
        operation = {"setDeviceAppearance": {"_0": appearance}}
        written = appearance
    result = call("mirel.scene.apply",
                  {"requestID": "end-to-end-outside-%d-%d" % (number, revision),
                   "expectedRevision": revision, "operations": [operation]})
    return result, value, written
number = 0
while not os.path.exists(stop):
    if number >= 3000:
        sys.exit("the outside writer was never told to stop")
    for attempt in range(3):  # a commit of the window between the read and the write
        result, value, written = apply(number)
        if not result.get("isError"):
            break
    else:
        sys.exit("the outside write %d failed: %s" % (number, json.dumps(result)))
    record({"revision": result["structuredContent"]["revision"], "value": value,
            "section": written})
    held = value
    number += 1
    time.sleep(float(interval))
server.stdin.close()
sys.exit(server.wait())
EOF
}

# The number of acknowledged commits in the outside writer's log $1.
outside_commits() {
  local count
  count=$(grep -vc '"read": true' "$1" 2>/dev/null) || true
  echo "${count:-0}"
}

# Waits until the outside writer of log $1 has acknowledged more than $2 commits; fails when the
# writer $3 ended first (with its output) or the deadline passes.
outside_commits_past() {
  local deadline=$((SECONDS + short))
  until (($(outside_commits "$1") > $2)); do
    kill -0 "$3" 2>/dev/null ||
      fail "the agent's helper ended early: $(cat "$home/outside-writer.log")"
    ((SECONDS < deadline)) || fail "the agent's helper acknowledged no commit past $2"
    sleep 0.1
  done
}

# Tells the outside writer $1 to stop through its file $2 and waits for it to end; fails when it
# could not write.
stop_outside_writer() {
  touch "$2"
  wait "$1" || fail "the agent's helper could not write: $(cat "$home/outside-writer.log")"
}

# Checks the package's scene transaction journal against the outside writer's log $1: every
# revision the window committed through the use case $2 ("mirel.scene.labels.update" or
# "mirel.scene.device_appearance.update"), after the writer's first read, holds in the field the
# writer writes ($3 "labels" or "clay", as the window's receipt answers with the section it
# committed) the writer's value it met, the one of the writer's latest acknowledged commit below
# that revision; every commit the writer was acknowledged is in the journal as the agent's; every
# commit of the writer holds the person's field (the top label's text, the shadow weight) as the
# window's latest commit below it left it; and at least $4 of the window's commits (default 1)
# were made between the writer's first and last commits, so that they met its writes. Prints what
# it found; fails naming every revision that lost the other writer's value.
check_window_commits() {
  local report status=0
  report=$(python3 - "$(labelled_package)" "$1" "$2" "$3" "${4:-1}" 2>&1 <<'EOF'
import base64, bisect, glob, json, os, sys
package, log, use_case, kind, needed = sys.argv[1:6]
agent_use_case = "mirel.scene.operations.apply"
entries = [json.loads(line) for line in open(log) if line.strip()]
read = [entry for entry in entries if entry.get("read")]
commits = [entry for entry in entries if not entry.get("read")]
if not read or not commits:
    sys.exit("the agent's helper left no read or no commit in its log")
def same(one, other):
    if kind == "clay":
        return all(abs(one[key] - other[key]) < 1e-9 for key in ("red", "green", "blue", "alpha"))
    return one == other
def field(settings, slot="bottom"):
    if kind == "labels":
        return "".join(entry["text"] for entry in settings["slots"] if entry["slot"] == slot)
    return settings["clayColor"]
def persons(settings):
    return field(settings, "top") if kind == "labels" else settings["shadowWeight"]
window = {}
agent = set()
for path in glob.glob(os.path.join(package, ".transactions", "scene-v1", "committed", "*.json")):
    with open(path) as receipt_file:
        receipt = json.load(receipt_file)
    if receipt["state"] != "committed" or not receipt["result"]["changed"]:
        continue
    revision = receipt["result"]["revision"]
    if receipt["key"]["useCase"] == agent_use_case:
        agent.add(revision)
    elif receipt["key"]["useCase"] == use_case and revision > read[0]["revision"]:
        window[revision] = json.loads(base64.b64decode(receipt["responsePayload"]))["settings"]
missing = [entry["revision"] for entry in commits if entry["revision"] not in agent]
if missing:
    sys.exit("the agent's acknowledged revisions %s are not the agent's in the journal" % missing)
met = [(read[0]["revision"], read[0]["value"])] + [(entry["revision"], entry["value"])
                                                    for entry in commits]
revisions = [revision for revision, _ in met]
lost = []
for revision in sorted(window):
    revision_met, value = met[bisect.bisect_left(revisions, revision) - 1]
    if not same(field(window[revision]), value):
        lost.append("revision %d holds %s where the agent's %s of revision %d stood"
                    % (revision, json.dumps(field(window[revision])), json.dumps(value),
                       revision_met))
window_revisions = sorted(window)
for entry in commits:
    below = bisect.bisect_left(window_revisions, entry["revision"])
    if below and persons(entry["section"]) != persons(window[window_revisions[below - 1]]):
        lost.append("the agent's revision %d holds %s where the window's %s of revision %d stood"
                    % (entry["revision"], json.dumps(persons(entry["section"])),
                       json.dumps(persons(window[window_revisions[below - 1]])),
                       window_revisions[below - 1]))
among = [revision for revision in window
         if commits[0]["revision"] < revision < commits[-1]["revision"]]
print("%d commits of the agent (revisions %d to %d), %d of the window (%s), %d among the agent's"
      % (len(commits), commits[0]["revision"], commits[-1]["revision"], len(window),
         ", ".join(map(str, sorted(window))), len(among)))
if lost:
    sys.exit("a writer's commit lost the other's value: " + "; ".join(lost))
if len(among) < int(needed):
    sys.exit("only %d of the window's commits fell among the agent's writes (%d needed): the round "
             "checked nothing" % (len(among), int(needed)))
EOF
  ) || status=$?
  ((status == 0)) || fail "$report"
  echo "  $report"
}

# Clicks the label's top slot, goes to the end of its text, types $1 and ends the edit.
type_into_label() {
  focus_window "$workspace"
  click_in "$workspace" $top_label_x $top_label_y
  sleep 1
  xdotool key End
  xdotool type --delay 120 "$1"
  sleep 0.5
  xdotool key Escape
}

# Waits until project.json holds the label text $1, or until the labels show a refusal (a
# commit that met an outside write as it landed is refused in words, never dropped): then the
# refusal is dismissed and the function fails. An alert that opened as the edit ended may have
# taken the Escape meant for the editor: the application's log, past line $2, tells it was shown.
saved_or_refused() {
  local deadline=$((SECONDS + short)) alert
  until grep -q "$1" "$library"/*.mirel/project.json 2>/dev/null; do
    app_alive || fail "Mirel ended while the label was edited"
    alert=$(visible_window "The labels could not be saved")
    if [[ -n $alert ]]; then
      import -window root "$output/refused-$step.png" 2>/dev/null || true
      focus_window "$alert"
      xdotool key Return
      return 1
    fi
    if tail -n "+$(($2 + 1))" "$home/app.log" |
      grep -q "showing the alert workspace.labels.saveFailed"; then
      dismiss_labels_alert 1
      return 1
    fi
    ((SECONDS < deadline)) || fail "the label text \"$1\" was neither saved nor refused"
    sleep 0.5
  done
}

# Dismisses the labels' alert when one shows within $1 seconds.
dismiss_labels_alert() {
  local deadline=$((SECONDS + $1)) alert
  while ((SECONDS < deadline)); do
    alert=$(visible_window "The labels could not be saved")
    if [[ -n $alert ]]; then
      focus_window "$alert"
      xdotool key Return
      expect wait_for_window_gone 10 "The labels could not be saved"
      return 0
    fi
    sleep 0.5
  done
}

# The text of the label in slot $1 as the agent's helper reads it from disk.
label_on_disk() {
  python3 - "$(dirname "$mirel")/libexec/mirel" "$(labelled_package)" "$1" <<'EOF'
import json, os, subprocess, sys
helper, package, slot = sys.argv[1:4]
project = os.path.basename(package)[: -len(".mirel")]
server = subprocess.Popen([helper, "mcp", "serve", "--project", project, "--library",
                           "managed-default"], cwd=package, stdin=subprocess.PIPE,
                          stdout=subprocess.PIPE, text=True)
server.stdin.write(json.dumps({"jsonrpc": "2.0", "id": 1, "method": "tools/call",
                               "params": {"name": "mirel.project.read",
                                          "arguments": {"section": "labels"}}}) + "\n")
server.stdin.flush()
labels = json.loads(server.stdout.readline())["result"]["structuredContent"]["sections"]["labels"]
server.stdin.close()
server.wait()
print("".join(entry["text"] for entry in labels["slots"] if entry["slot"] == slot))
EOF
}

agent_writes_while_typing() {
  begin "type the top label while the agent's helper writes the bottom one five times a second"
  local writer log=$home/outside-labels.jsonl stop=$home/outside-labels.stop logged saved
  rm -f "$log" "$stop"
  outside_writer labels "$log" "$outside_interval" "$stop" >"$home/outside-writer.log" 2>&1 &
  writer=$!
  # Each typed edit on its own, begun once the agent has written again: saved, merged onto the
  # label the agent wrote, or its own alert.
  outside_commits_past "$log" 1 "$writer"
  logged=$(wc -l <"$home/app.log")
  type_into_label " and night"
  saved_or_refused "Launch day and night" "$logged" ||
    fail "the typed \" and night\" was refused though the agent wrote another label"
  saved=$(outside_commits "$log")
  outside_commits_past "$log" $((saved + 1)) "$writer"
  logged=$(wc -l <"$home/app.log")
  type_into_label " sky"
  saved_or_refused "Launch day and night sky" "$logged" ||
    fail "the typed \" sky\" was refused though the agent wrote another label"
  # The agent writes past that save, then stops before the person's last edit: its value on
  # disk at the end is the one the window's last save met, not one it wrote again afterwards.
  saved=$(outside_commits "$log")
  outside_commits_past "$log" $((saved + 1)) "$writer"
  stop_outside_writer "$writer" "$stop"
  logged=$(wc -l <"$home/app.log")
  type_into_label " again"
  saved_or_refused "Launch day and night sky again" "$logged" ||
    fail "the typed \" again\" was refused after the agent had stopped"
  check_window_commits "$log" mirel.scene.labels.update labels 2
  # Both writers' last labels are on disk: the person's top one and the agent's bottom one.
  local expected
  expected=$(tail -n 1 "$log" | python3 -c 'import json, sys; print(json.load(sys.stdin)["value"])')
  [[ $(label_on_disk bottom) == "$expected" ]] ||
    fail "the agent's bottom label \"$expected\" is gone: \"$(label_on_disk bottom)\""
  [[ $(label_on_disk top) == *"Launch day and night sky again"* ]] ||
    fail "the typed top label was lost after the agent's writes: \"$(label_on_disk top)\""
}

# The device appearance on disk, as "<clay colour's red> <shadow weight>".
appearance_on_disk() {
  python3 -c '
import json, sys
appearance = json.load(open(sys.argv[1])).get("deviceAppearance", {})
print(appearance.get("clayColor", {}).get("red", 1.0), appearance.get("shadowWeight", 1.0))
' "$(labelled_package)/project.json"
}

# Succeeds when the numbers $1 and $2 are equal (within 1e-9).
same_number() {
  python3 -c 'import sys; sys.exit(abs(float(sys.argv[1]) - float(sys.argv[2])) > 1e-9)' "$1" "$2"
}

# Checks that the device appearance on disk holds the shadow weight $1 and the clay colour the
# outside writer of log $2 committed last.
appearance_holds_both() {
  local red weight expected
  read -r red weight <<<"$(appearance_on_disk)"
  expected=$(tail -n 1 "$2" | python3 -c 'import json, sys; print(json.load(sys.stdin)["value"]["red"])')
  same_number "$red" "$expected" ||
    fail "the agent's clay colour (red $expected) is gone from the device appearance: red $red"
  same_number "$weight" "$1" || fail "the shadow weight $1 is gone from the device appearance: $weight"
}

# Clicks the device inspector's shadow weight field, types $1 in place of its value and ends the
# edit with Return. The value is selected and deleted in one go: an adoption of the agent's write
# that lands between the selection and the first typed key puts the project's text back in the
# field and drops the selection, and the typed digits then join it (a fault of the field, not of
# the merge these rounds check).
type_shadow_weight() {
  focus_window "$workspace"
  click_in "$workspace" $shadow_weight_x $shadow_weight_y
  xdotool key ctrl+a BackSpace
  xdotool type --delay 120 "$1"
  xdotool key Return
}

# Waits until the shadow weight on disk is $1; fails when the device appearance showed a failure
# in the application's log past line $2 (the weight was refused), when a weight other than $1 and
# the one before the edit, $3, was saved, or when the deadline passes.
weight_saved() {
  local deadline=$((SECONDS + short)) weight
  while true; do
    weight=$(appearance_on_disk | cut -d' ' -f2)
    same_number "$weight" "$1" && return 0
    app_alive || fail "Mirel ended while the shadow weight was edited"
    appearance_refusal "$2"
    same_number "$weight" "$3" || fail "the shadow weight $weight was saved for the typed $1"
    ((SECONDS < deadline)) || fail "the shadow weight $1 was neither saved nor refused ($weight)"
    sleep 0.3
  done
}

# Fails when the device appearance showed a failure in the application's log past line $1.
appearance_refusal() {
  if tail -n "+$(($1 + 1))" "$home/app.log" | grep -q "showing the device appearance failure"; then
    import -window root "$output/refused-${step// /-}.png" 2>/dev/null || true
    fail "the device appearance refused the person's edit though the agent wrote another field: \
$(tail -n "+$(($1 + 1))" "$home/app.log" | grep "showing the device appearance failure" | head -1)"
  fi
}

agent_writes_clay_while_weight_typed() {
  begin "type the shadow weight while the agent's helper writes the clay colour five times a second"
  press_until "$workspace" ctrl+3 wait_for_blue "$workspace" $strip_x $strip_device_y 10
  local writer log=$home/outside-clay.jsonl stop=$home/outside-clay.stop logged saved weight before
  rm -f "$log" "$stop"
  outside_writer clay "$log" "$outside_interval" "$stop" >"$home/outside-writer.log" 2>&1 &
  writer=$!
  # Each weight typed once the agent has written again since the last one was saved.
  for weight in 0.4 0.65; do
    saved=$(outside_commits "$log")
    outside_commits_past "$log" $((saved + 1)) "$writer"
    logged=$(wc -l <"$home/app.log")
    before=$(appearance_on_disk | cut -d' ' -f2)
    type_shadow_weight $weight
    weight_saved $weight "$logged" "$before"
  done
  # The agent writes past the last save, then stops before the person's last weight.
  saved=$(outside_commits "$log")
  outside_commits_past "$log" $((saved + 1)) "$writer"
  stop_outside_writer "$writer" "$stop"
  logged=$(wc -l <"$home/app.log")
  type_shadow_weight 0.8
  weight_saved 0.8 "$logged" 0.65
  check_window_commits "$log" mirel.scene.device_appearance.update clay 2
  appearance_holds_both 0.8 "$log"
}

# Drags the device inspector's shadow weight slider from its right end leftwards while the agent's
# helper writes the clay colour five times a second: each step of the drag waits for another of
# the agent's commits, the agent stops with the button still down, and the drag's commit keeps
# the agent's last colour beside the weight the drag let go at.
agent_writes_clay_while_weight_dragged() {
  begin "drag the shadow weight slider across the agent's writes of the clay colour"
  local writer log=$home/outside-drag.jsonl stop=$home/outside-drag.stop logged count move
  # shellcheck disable=SC2034  # window_position sets them all
  local X Y WIDTH HEIGHT SCREEN WINDOW
  rm -f "$log" "$stop"
  window_position "$workspace" || fail "$window_gone_reason"
  focus_window "$workspace"
  logged=$(wc -l <"$home/app.log")
  outside_writer clay "$log" "$outside_interval" "$stop" >"$home/outside-writer.log" 2>&1 &
  writer=$!
  outside_commits_past "$log" 1 "$writer"
  xdotool mousemove $((X + weight_slider_right_x)) $((Y + weight_slider_y)) mousedown 1
  for ((move = 1; move <= 6; move++)); do
    count=$(outside_commits "$log")
    outside_commits_past "$log" "$count" "$writer"
    xdotool mousemove $((X + weight_slider_right_x - move * weight_slider_step)) \
      $((Y + weight_slider_y))
  done
  stop_outside_writer "$writer" "$stop"
  import -window root "$output/slider-drag.png" 2>/dev/null || true
  xdotool mousemove $((X + weight_slider_right_x - 7 * weight_slider_step)) \
    $((Y + weight_slider_y)) mouseup 1
  # The weight the drag let go at is what the window's last commit of the appearance wrote.
  local deadline=$((SECONDS + short)) weight
  until weight=$(dragged_weight "$log") && [[ -n $weight ]]; do
    app_alive || fail "Mirel ended while the slider was dragged"
    appearance_refusal "$logged"
    ((SECONDS < deadline)) || fail "the dragged shadow weight was never saved ($(appearance_on_disk))"
    sleep 0.3
  done
  python3 -c 'import sys; sys.exit(not float(sys.argv[1]) < 0.8 - 0.05)' "$weight" ||
    fail "the drag to the left left the shadow weight at $weight"
  check_window_commits "$log" mirel.scene.device_appearance.update clay 0
  appearance_holds_both "$weight" "$log"
}

# The shadow weight of the window's newest appearance commit past the outside writer's last
# commit in log $1; nothing while there is none.
dragged_weight() {
  python3 - "$(labelled_package)" "$1" <<'EOF'
import base64, glob, json, os, sys
package, log = sys.argv[1:3]
last = [json.loads(line) for line in open(log) if line.strip()][-1]["revision"]
newest = None
for path in glob.glob(os.path.join(package, ".transactions", "scene-v1", "committed", "*.json")):
    with open(path) as receipt_file:
        receipt = json.load(receipt_file)
    result = receipt["result"]
    if (receipt["key"]["useCase"] == "mirel.scene.device_appearance.update" and result["changed"]
            and result["revision"] > last and (newest is None or result["revision"] > newest[0])):
        newest = (result["revision"],
                  json.loads(base64.b64decode(receipt["responsePayload"]))["settings"])
if newest:
    print(newest[1]["shadowWeight"])
EOF
}

# fontconfig drops the label's font file (as when it is uninstalled) through a reject rule in
# the run's own configuration, which it reloads like its font folders.
font_removed_while_label_edited() {
  begin "remove the label's font while its label is edited"
  local font file
  font=$(grep -o '"fontPostScriptName" *: *"[^"]*"' "$(labelled_package)/project.json" | head -1 |
    sed 's/.*: *"\(.*\)"/\1/')
  file=$(fc-list ":postscriptname=$font" file | head -1 | sed 's/: *$//')
  [[ -n $file ]] || fail "the label's font $font is not installed"
  cp "$home/fonts.conf" "$home/fonts.conf.kept"
  sed -i "s|</fontconfig>|  <selectfont><rejectfont><glob>$file</glob></rejectfont></selectfont>\n</fontconfig>|" \
    "$home/fonts.conf"
  local deadline=$((SECONDS + short))
  while fc-list ":postscriptname=$font" | grep -q .; do
    ((SECONDS < deadline)) || fail "fontconfig still lists $font"
    sleep 0.3
  done
  sleep 2  # past the application's own one-second rescan
  type_into_label " with stars"
  # Saved in the label's own font; the labels then say once that the font is missing.
  deadline=$((SECONDS + short))
  until grep -q "with stars" "$library"/*.mirel/project.json 2>/dev/null; do
    app_alive || fail "Mirel ended while the label was edited"
    ((SECONDS < deadline)) || fail "text typed in a removed font was not saved"
    sleep 0.5
  done
  dismiss_labels_alert 5
  grep -q "\"fontPostScriptName\" *: *\"$font\"" "$(labelled_package)/project.json" ||
    fail "the label lost its font $font"
  import -window root "$output/label-without-font.png"
  mv "$home/fonts.conf.kept" "$home/fonts.conf"
  touch "$home/fonts.conf"
  dismiss_labels_alert 2
}

# The library lives on a small disk of its own when the run may mount one (root): the disk is
# filled, an edit is refused as a full disk and stays typed, and once room is freed the next
# edit saves it.
full_disk_while_editing() {
  begin "edit the label on a full disk"
  if [[ -z $small_disk ]]; then
    echo "  skipped: no small disk could be mounted for the library (needs root)"
    return 0
  fi
  dd if=/dev/zero of="$library/.end-to-end-filler" bs=64k 2>/dev/null || true
  type_into_label " on a full disk"
  expect wait_for_window "$short" "The labels could not be saved"
  import -window root "$output/full-disk.png"
  dismiss_labels_alert 10
  ! grep -q "on a full disk" "$library"/*.mirel/project.json ||
    fail "an edit was saved on a full disk"
  rm -f "$library/.end-to-end-filler"
  local logged
  logged=$(wc -l <"$home/app.log")
  type_into_label "!"
  saved_or_refused "on a full disk!" "$logged" || fail "the edit after freeing space was not saved"
}

lock_churn=""
if [[ -n ${MIREL_E2E_LOCK_CHURN:-} ]]; then
  ( while true; do rm -f "$library"/.locks/*.lock; sleep "$MIREL_E2E_LOCK_CHURN"; done ) &
  lock_churn=$!
fi
agent_writes_while_typing
agent_writes_clay_while_weight_typed
agent_writes_clay_while_weight_dragged
[[ -z $lock_churn ]] || kill "$lock_churn"
press_until "$workspace" ctrl+5 wait_for_blue "$workspace" $strip_x $strip_labels_y 10
font_removed_while_label_edited
full_disk_while_editing

# A project whose own media copy is gone opens from Recent and names the file: closes the open
# workspace, deletes the screen video copy of "E2E Film" (second in Recent, after the project just
# edited), opens it from the dashboard and leaves its workspace open in $workspace.
reopen_with_a_missing_media_copy() {
  begin "reopen a project whose media copy was deleted"
  python3 "$here/close_window.py" "$workspace" || fail "could not ask the window to close"
  expect wait_for_window_gone "$short" "End to End Film"
  local copy name
  copy=$(grep -l '"E2E Film"' "$library"/*.mirel/project.json | head -n 1)
  copy=$(find "$(dirname "$copy")/Assets" -name 'asset_screen_*.mp4' | head -n 1)
  [[ -n $copy ]] || fail "the screen video copy of E2E Film was not found"
  rm -f "$copy"
  name=$(basename "$copy")
  click_until "$dashboard" $second_recent_x $recent_y wait_for_window 20 "E2E Film"
  window_of workspace "$long" "E2E Film"
  expect wait_for_canvas "$workspace" "$long"
  [[ -z $(visible_window "The project could not be opened") ]] ||
    fail "the project with a missing copy was refused"
  # The opening names a copy that is not there at once (a changed one only once its digest is read).
  grep -Eq "missing (or changed )?Assets/Backgrounds/$name" "$home/app.log" ||
    fail "the missing $name was not reported"
  import -window root "$output/missing-media-copy.png"
}
reopen_with_a_missing_media_copy

# Ctrl+W addressed to a workspace window opened by a later start, as automation sends it: xdotool
# may end with the window gone before its key releases, leaving the keys held down, whose repeats
# then reach the next window. The workspace closes, and the next start still opens its project.
close_key_then_start_again() {
  begin "close a workspace with Ctrl+W sent to it, then start again"
  local opened
  timeout "$short" "${app_environment[@]}" "$mirel" "$package" >>"$home/second.log" 2>&1 ||
    fail "the start with the package did not end cleanly"
  window_of opened "$long" "End to End Film"
  expect wait_for_canvas "$opened" "$long"
  focus_window "$opened"
  xdotool key --window "$opened" ctrl+w 2>/dev/null || true
  expect wait_for_window_gone "$short" "End to End Film"
  timeout "$short" "${app_environment[@]}" "$mirel" "$package" >>"$home/second.log" 2>&1 ||
    fail "the start after Ctrl+W did not end cleanly"
  window_of opened "$long" "End to End Film"
  sleep 1  # a window closed by repeats of the held key goes within a few of them
  [[ -n $(visible_window "End to End Film") ]] || fail "the workspace opened after Ctrl+W closed"
  xdotool keyup ctrl+w 2>/dev/null || true
  python3 "$here/close_window.py" "$opened" || fail "could not ask the window to close"
  expect wait_for_window_gone "$short" "End to End Film"
  [[ -n $(visible_window "E2E Film") ]] || fail "the other workspace closed"
}
close_key_then_start_again

begin "quit with a workspace open"
press_until "$workspace" ctrl+q wait_for_window 10 "Quit Mirel"
window_of alert "$short" "Quit Mirel"
focus_window "$alert"
xdotool key Return
deadline=$((SECONDS + long))
while kill -0 "$app_pid" 2>/dev/null; do
  ((SECONDS < deadline)) || fail "Mirel did not quit"
  # A Return that arrived before the question had the focus is given again.
  alert=$(visible_window "Quit Mirel")
  if [[ -n $alert ]]; then
    focus_window "$alert"
    xdotool key Return
  fi
  sleep 0.5
done
status=0
wait "$app_pid" || status=$?
app_pid=""
((status == 0)) || fail "Mirel ended with status $status"

begin "check the output"
! crash_reports_written || fail "Mirel wrote a crash report"
if grep -Eq "$sanitizer_pattern" "$home/app.log" "$home/second.log" 2>/dev/null; then
  fail "a sanitizer reported an error"
fi
# Quitting closed the workspace cleanly: the history leases are gone.
for project in "$library"/*.mirel; do
  if [[ -d $project/.history-retention ]] && [[ -n $(ls -A "$project/.history-retention") ]]; then
    fail "the history retention lease of $(basename "$project") was left behind"
  fi
done
cp "$home"/*.log "$output/" 2>/dev/null || true
echo "end-to-end run passed in ${SECONDS}s"
