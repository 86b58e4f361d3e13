# An X server of the test's own (Xvfb) and the waits for the program on it.
# Sourced; `xserver_start FIRST COUNT` takes display FIRST + ($$ mod COUNT) and
# sets $xvfb and DISPLAY. The caller's cleanup stops $xvfb and the program ($pid).
pid=""
xserver_start() {
  export DISPLAY=":$(($1 + $$ % $2))"
  Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 600); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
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
