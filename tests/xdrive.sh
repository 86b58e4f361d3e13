# Drives the real sonelle program on its own X server (Xvfb) as a user would.
# Sourced by the end-to-end test and the benchmark; needs $bin and $work set.
source "$(dirname "${BASH_SOURCE[0]}")/xserver.sh"
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work" ${own_config:+"$own_config"}
}
trap cleanup EXIT
xserver_start
unset QT_QPA_PLATFORM
# The file dialog's memory of the folder used last is the test's own (in a
# folder beside $work, whose listing the tests read), and so is the desktop:
# the toolkit's own dialog unless a test asks for another.
own_config=$(mktemp -d /tmp/sonelle-config-XXXXXX)
export XDG_CONFIG_HOME="$own_config"
unset QT_QPA_PLATFORMTHEME

# launch [ARGUMENT...]: the program in $work, with the arguments given; $wid
# is its main window (a box it shows at once has the same caption).
launch() {
  (cd "$work" && exec "$bin" "$@") >"$work/log" 2>&1 &
  pid=$!
  wid=""
  local id
  for _ in $(seq 600); do
    for id in $(xdotool search --onlyvisible --name '^Sonelle$' 2>/dev/null); do
      property "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG || { wid=$id; break 2; }
    done
    sleep 0.1
  done
  if [ -z "$wid" ]; then  # what the X server was doing, for the failure that follows
    echo "no main window on $DISPLAY; its server $(kill -0 "$xvfb" 2>/dev/null && echo runs || echo is gone)," \
      "$(xdpyinfo >/dev/null 2>&1 && echo and answers || echo and does not answer)" >&2
    return 0  # the checks that follow fail and say what the program said
  fi
  eval "$(xdotool getwindowgeometry --shell "$wid")"  # X, Y, WIDTH, HEIGHT
}
# start [ARGUMENT...]: launch, then wait for the main window to have the focus.
start() {
  launch "$@"
  await_focus "$wid" 60
}
# Clicks a point given as a fraction of the window: the layout is in dialog
# units, so the fractions hold whatever the font.
click() { xdotool mousemove "$(( X + WIDTH * $1 / 1000 ))" "$(( Y + HEIGHT * $2 / 1000 ))" click 1; }
select_video() { click 491 220; }
cancel() { click 138 872; }
# Waits up to $1 seconds for a visible window other than the main window that
# `xdotool search --onlyvisible` finds with the other arguments, a window of its
# own (not a pop-up, such as the file dialog's completion list); prints its id.
await_window() {
  local seconds=$1 id; shift
  for _ in $(seq $(( seconds * 10 ))); do
    for id in $(xdotool search --onlyvisible "$@" 2>/dev/null | grep -vx "$wid"); do
      property "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -qE '_NET_WM_WINDOW_TYPE_(NORMAL|DIALOG)' &&
        { echo "$id"; return 0; }
    done
    sleep 0.1
  done
  return 1
}
# Waits up to $2 seconds until the keyboard focus is in window $1.
await_focus() {
  for _ in $(seq $(( $2 * 10 ))); do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
# Waits up to $2 seconds until window $1 is no longer shown.
await_gone() {
  for _ in $(seq $(( $2 * 10 ))); do
    xdotool search --onlyvisible --classname '^sonelle$' 2>/dev/null | grep -qx "$1" || return 0
    sleep 0.1
  done
  return 1
}
# A window property as xprop shows it, after the "=".
property() { xprop -id "$1" "$2" | sed -n 's/^[^=]*= //p'; }
# Waits up to $4 seconds until property $2 of window $1 reads $3.
await_property() {
  for _ in $(seq $(( $4 * 10 ))); do
    [ "$(property "$1" "$2" 2>/dev/null)" = "$3" ] && return 0
    sleep 0.1
  done
  return 1
}
pick() {
  local open
  open=$(await_window 60 --name '^Open$') && await_focus "$open" 60 || { echo "no file dialog to type in"; return 1; }
  xdotool type --delay 2 "$1"
  xdotool key Return
  await_gone "$open" 60
}
