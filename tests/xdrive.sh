# Drives the real sonelle program on its own X server (Xvfb) as a user would.
# Sourced by the end-to-end test and the benchmark; needs $bin and $work set.
display=":$((200 + $$ % 500))"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY="$display"
unset QT_QPA_PLATFORM
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

start() {
  (cd "$work" && exec "$bin") >"$work/log" 2>&1 &
  pid=$!
  wid=$(xdotool search --sync --onlyvisible --name '^Sonelle$' | head -n 1)
  eval "$(xdotool getwindowgeometry --shell "$wid")"  # X, Y, WIDTH, HEIGHT
}
# Clicks a point given as a fraction of the window: the layout is in dialog
# units, so the fractions hold whatever the font.
click() { xdotool mousemove "$(( X + WIDTH * $1 / 1000 ))" "$(( Y + HEIGHT * $2 / 1000 ))" click 1; }
select_video() { click 491 220; }
cancel() { click 138 872; }
pick() {
  xdotool search --sync --onlyvisible --name '^Open$' >/dev/null
  sleep 0.5
  xdotool type --delay 2 "$1"
  xdotool key Return
}
# Waits up to $1 seconds for the program to end; its exit code, or 124.
wait_exit() {
  for _ in $(seq $(( $1 * 10 ))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      local code=0
      wait "$pid" || code=$?
      pid=""
      return "$code"
    fi
    sleep 0.1
  done
  return 124
}
