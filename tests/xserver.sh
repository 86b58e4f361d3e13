# An X server of the test's own (Xvfb) and the waits for the program on it.
# Sourced; `xserver_start` starts one on a free display and sets $xvfb and
# DISPLAY. The caller's cleanup stops $xvfb and the program ($pid).
pid=""
xserver_start() {
  # The server picks a free display itself (-displayfd), so test runs side by
  # side never share one. It does not reset when its last client leaves
  # (-noreset), so no program starts while it is resetting.
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  xvfb=$!
  local n=""
  read -r -t 60 n <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$n" ]; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$n"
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
