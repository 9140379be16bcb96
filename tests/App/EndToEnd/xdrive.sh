# shellcheck shell=bash
# Shell helpers for driving the real application on a virtual X server with xdotool, sourced by
# tests/App/EndToEnd/run_end_to_end.sh and tools/screenshots/journey.
#
# While $app_pid names the running application, every wait also ends (with status 2) as soon as
# that process is gone, so a crash is reported at once rather than at the wait's deadline.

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

# The titles of every visible window, one a line.
visible_titles() {
  local id
  for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null || true); do
    xdotool getwindowname "$id" 2>/dev/null || true
  done
}

# Succeeds while the application of $app_pid runs (always when no application is watched).
app_alive() {
  [[ -z ${app_pid:-} ]] || kill -0 "$app_pid" 2>/dev/null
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
    app_alive || { echo "the application ended while waiting for \"$2\"" >&2; return 2; }
    sleep 0.3
  done
  echo "no window titled \"$2\" appeared" >&2
  return 1
}

# Waits until no visible window is titled $2 (up to $1 seconds).
wait_for_window_gone() {
  local deadline=$((SECONDS + $1))
  while ((SECONDS < deadline)); do
    [[ -z $(visible_window "$2") ]] && return 0
    app_alive || { echo "the application ended while \"$2\" was shown" >&2; return 2; }
    sleep 0.3
  done
  echo "the window \"$2\" stayed" >&2
  return 1
}

# Waits up to $2 seconds for a non-empty file matching the glob $1; prints its path.
wait_for_file() {
  local deadline=$((SECONDS + $2)) file
  while ((SECONDS < deadline)); do
    for file in $1; do
      if [[ -s $file ]]; then
        echo "$file"
        return 0
      fi
    done
    app_alive || { echo "the application ended while waiting for $1" >&2; return 2; }
    sleep 0.5
  done
  echo "no $1 after $2 seconds" >&2
  return 1
}

# Gives the window $1 the keyboard focus (there is no window manager to do it).
focus_window() {
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1" 2>/dev/null || true
}

# Sets X, Y, WIDTH and HEIGHT (locals of the caller) to the window $1's place on the screen. When
# the window is gone it fails and puts the reason in $window_gone_reason: the application ended,
# or what xdotool said.
window_position() {
  local geometry
  window_gone_reason=""
  if geometry=$(xdotool getwindowgeometry --shell "$1" 2>&1) && [[ $geometry == *X=* ]]; then
    eval "$geometry"
    return 0
  fi
  if app_alive; then
    window_gone_reason="the window $1 is gone (xdotool: ${geometry%%$'\n'*})"
  else
    window_gone_reason="the application ended, and its window $1 with it"
  fi
  return 1
}

# Clicks at ($2, $3) pixels inside the window $1. When the window is gone, the reason goes to the
# sourcing script's drive_failed (when it defines one, e.g. to print the application's log and
# stop), else to the standard error, and the click fails.
click_in() {
  # shellcheck disable=SC2034  # window_position sets them all
  local X Y WIDTH HEIGHT SCREEN WINDOW
  if ! window_position "$1"; then
    local reason="could not click at ($2, $3): $window_gone_reason"
    if declare -F drive_failed >/dev/null; then
      drive_failed "$reason"
    fi
    echo "$reason" >&2
    return 1
  fi
  xdotool mousemove $((X + $2)) $((Y + $3)) click 1
  sleep 0.5
}

# The red, green and blue (0 to 255) of the screen's pixel at ($1, $2), as "r g b".
pixel() {
  local rgb
  # The pixel's line reads "0,0: (r,g,b)  #RRGGBB  name"; the name may be "white" or "srgb(...)".
  rgb=$(import -window root -crop "1x1+$1+$2" +repage -depth 8 txt:- 2>/dev/null |
    sed -n 's/^0,0: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' | head -1 || true)
  echo "${rgb:-0 0 0}"
}

# The sum of the red, green and blue of the screen's pixel at ($1, $2).
brightness() {
  local r g b
  read -r r g b <<<"$(pixel "$1" "$2")"
  echo $((r + g + b))
}

# Runs the check "$3"... every $2 seconds until it has succeeded $1 looks in a row (status 0), the
# application has ended (2) or $deadline (a value of $SECONDS, set by the caller) has passed (1).
until_looks() {
  local looks=$1 interval=$2 steady=0
  shift 2
  while ((SECONDS < deadline)); do
    if "$@"; then
      steady=$((steady + 1))
      ((steady >= looks)) && return 0
    else
      steady=0
    fi
    app_alive || return 2
    sleep "$interval"
  done
  return 1
}

# Succeeds while the screen pixel at ($1, $2) is tinted blue (blue at least 20 above red).
pixel_is_blue() {
  local r g b
  read -r r g b <<<"$(pixel "$1" "$2")"
  ((b >= r + 20))
}

# Succeeds while the screen pixel at ($1, $2) is dark ($3 "dark": brightness below 150) or light
# ($3 "light": above 150).
pixel_is() {
  local value
  value=$(brightness "$1" "$2")
  { [[ $3 == dark ]] && ((value < 150)); } || { [[ $3 == light ]] && ((value > 150)); }
}

# Succeeds while the window at ($1, $2) shows its scene: its toolbar at (300, 40) is dark (a
# window not yet painted is white) and its canvas at ($3, $4) is not (the loading overlay is).
canvas_is_drawn() {
  (($(brightness $(($1 + 300)) $(($2 + 40))) < 150 &&
    $(brightness $(($1 + $3)) $(($2 + $4))) > 150))
}

# Waits up to $4 seconds until the window $1's pixel at ($2, $3) is tinted blue (the accent of a
# selected button on the dark workspace).
wait_for_blue() {
  local window=$1 px=$2 py=$3 deadline=$((SECONDS + $4)) status=0
  # shellcheck disable=SC2034  # window_position sets them all
  local X Y WIDTH HEIGHT SCREEN WINDOW
  window_position "$window" || { echo "$window_gone_reason" >&2; return 1; }
  until_looks 1 0.3 pixel_is_blue $((X + px)) $((Y + py)) || status=$?
  case $status in
    0) return 0 ;;
    2) echo "the application ended while waiting for the picture" >&2 ;;
    *) echo "the pixel ($px, $py) of the window never turned blue" >&2 ;;
  esac
  return "$status"
}

# Waits up to $4 seconds until the brightness of the window $1's pixel at ($2, $3) is below
# (with $5 "dark") or above (with $5 "light") 150, three looks in a row.
wait_for_pixel() {
  local window=$1 px=$2 py=$3 deadline=$((SECONDS + $4)) want=$5 status=0
  # shellcheck disable=SC2034  # window_position sets them all
  local X Y WIDTH HEIGHT SCREEN WINDOW
  window_position "$window" || { echo "$window_gone_reason" >&2; return 1; }
  until_looks 3 0.3 pixel_is $((X + px)) $((Y + py)) "$want" || status=$?
  case $status in
    0) return 0 ;;
    2) echo "the application ended while waiting for the picture" >&2 ;;
    *) echo "the pixel ($px, $py) of the window never turned $want" >&2 ;;
  esac
  return "$status"
}

# Waits (up to $2 seconds) until the workspace window $1 has drawn its scene, the canvas looked at
# ($3, $4), default (700, 200) (the templates' backgrounds are light there), three looks in a row:
# a window may show a light frame before its overlay.
wait_for_canvas() {
  local deadline=$((SECONDS + $2)) status=0
  # shellcheck disable=SC2034  # window_position sets them all
  local X Y WIDTH HEIGHT SCREEN WINDOW
  window_position "$1" || { echo "$window_gone_reason" >&2; return 1; }
  until_looks 3 0.5 canvas_is_drawn "$X" "$Y" "${3:-700}" "${4:-200}" || status=$?
  case $status in
    0) return 0 ;;
    2) echo "the application ended while its canvas loaded" >&2 ;;
    *) echo "the canvas did not draw within $2 seconds" >&2 ;;
  esac
  return "$status"
}

# Types the path $1 into the open file dialog titled $2 (waited for up to $3 seconds, default 60)
# and accepts it.
choose_file() {
  local dialog
  dialog=$(wait_for_window "${3:-60}" "$2") || return $?
  focus_window "$dialog"
  sleep 0.8
  xdotool key ctrl+a
  xdotool type --delay 20 "$1"
  xdotool key Return
}
