#!/usr/bin/env bash
# The desktop's services never hold the program: a session bus that takes the
# connection and never answers (a stopped bus daemon) leaves the window shown
# within 5 seconds and SIGTERM still ends the program; with no session bus at
# all, no bus daemon is started for it.
#   hung_bus.sh PATH_TO_SONELLE
set -euo pipefail
bin=$(realpath "$1")
work=$(mktemp -d /tmp/sonelle-hungbus-XXXXXX)
busdaemon=""
source "$(dirname "$0")/xdrive.sh"
trap 'cleanup; [ -n "$busdaemon" ] && { kill -CONT "$busdaemon"; kill "$busdaemon"; } 2>/dev/null || true' EXIT
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# The toolkit's accessibility bridge speaks to the bus from the start.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
failures=0
expect() {  # expect WHAT CONDITION...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; sed 's/^/  | /' "$work/log" 2>/dev/null; failures=$((failures + 1)); fi
}
shown_within() {  # shown_within SECONDS: the main window appears in time
  local deadline=$(( $(date +%s%N) / 1000000 + $1 * 1000 ))
  launch_quiet
  [ -n "$wid" ] && [ "$shown_at" -le "$deadline" ]
}
launch_quiet() {
  (cd "$work" && exec "$bin") >"$work/log" 2>&1 &
  pid=$!
  wid="" shown_at=0
  for _ in $(seq 300); do
    wid=$(xdotool search --onlyvisible --name '^Sonelle$' 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && { shown_at=$(( $(date +%s%N) / 1000000 )); return; }
    sleep 0.1
  done
}
ends_on_sigterm() { kill -TERM "$pid"; wait_exit 20; local code=$?; [ "$code" != 124 ]; }

# A bus daemon of the test's own, stopped once it listens.
dbus-daemon --session --address="unix:path=$work/bus" --fork --print-pid >"$work/bus.pid"
busdaemon=$(cat "$work/bus.pid")
for _ in $(seq 100); do [ -S "$work/bus" ] && break; sleep 0.1; done
kill -STOP "$busdaemon"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
expect "a stopped bus: the window within 5 s" shown_within 5
expect "a stopped bus: SIGTERM ends the program" ends_on_sigterm
kill -CONT "$busdaemon"; kill "$busdaemon"; busdaemon=""

# No session bus: none is started (the bus library's autolaunch would start one
# for the display and note it in the home folder).
unset DBUS_SESSION_BUS_ADDRESS
launch_quiet
expect "no bus: the window shown" test -n "$wid"
expect "no bus: SIGTERM ends the program" ends_on_sigterm
# Without the bus library's launcher (Debian's dbus-x11) no bus can be started
# for the display, and these two can show nothing.
command -v dbus-launch >/dev/null || echo "note: dbus-launch is not installed: the autolaunch checks show nothing here"
expect "no bus: no bus daemon started for the display" test ! -e "$HOME/.dbus"
started_here() {  # the bus daemons started with this test's home folder
  local p
  for p in $(pgrep -x dbus-daemon || true); do
    { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null | grep -qxF "HOME=$HOME" && echo "$p"
  done
  return 0
}
left=$(started_here)
expect "no bus: no bus daemon left running" test -z "$left"
[ -z "$left" ] || kill $left
exit $((failures > 0))
