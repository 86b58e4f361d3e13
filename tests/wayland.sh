#!/usr/bin/env bash
# The real program on a Wayland compositor of the test's own (weston, headless):
# what the compositor is told of its windows (read from the client's protocol
# log), and a compositor that goes away in the middle of a conversion.
#   wayland.sh PATH_TO_SONELLE
set -euo pipefail
bin=$(realpath "$1")
work=$(mktemp -d /tmp/sonelle-wayland-XXXXXX)
source "$(dirname "$0")/xserver.sh"  # wait_exit

compositor=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  [ -n "$compositor" ] && kill "$compositor" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR="$work/runtime" WAYLAND_DISPLAY=wayland-test QT_QPA_PLATFORM=wayland
unset DISPLAY
mkdir -m 700 "$XDG_RUNTIME_DIR"
compositor_start() {
  weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --idle-time=0 >"$work/weston.log" 2>&1 &
  compositor=$!
  for _ in $(seq 600); do [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] && return 0; sleep 0.1; done
  echo "weston did not start" >&2
  cat "$work/weston.log" >&2
  return 1
}

passed=0 failed=0
check() {  # check NAME CONDITION...
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); echo "ok: $name"; else
    failed=$((failed + 1)); echo "FAILED: $name"
    grep -E 'xdg_toplevel@[0-9]+\.set_|get_toplevel|^[^[]' "$work/log" 2>/dev/null | tail -n 40 | sed 's/^/  | /'
  fi
}

# launch ARGUMENT...: the program in $work, logging every request it makes of the compositor.
launch() {
  (cd "$work" && WAYLAND_DEBUG=client exec "$bin" "$@") >"$work/log" 2>&1 &
  pid=$!
}
# The requests made of top-level window number $1 (1: the first made), without
# their object's name: "set_title("Sonelle")", ...
requests() {
  awk -v n="$1" '
    match($0, /-> xdg_surface@[0-9]+\.get_toplevel\(new id xdg_toplevel@[0-9]+\)/) {
      s = substr($0, RSTART, RLENGTH); sub(/.*xdg_toplevel@/, "", s); sub(/\)$/, "", s)
      count++; if (count == n) id = s; number[s] = count; next
    }
    id != "" && index($0, "-> xdg_toplevel@" id ".") {
      r = $0; sub(/.*-> xdg_toplevel@[0-9]+\./, "", r)
      # a parent is named by its number among the top-level windows
      if (match(r, /xdg_toplevel@[0-9]+/)) { p = substr(r, RSTART + 13, RLENGTH - 13); r = "set_parent(" number[p] ")" }
      print r
    }' "$work/log"
}
# Waits up to $3 seconds until window number $1 has made request $2.
await_request() {
  for _ in $(seq $(( $3 * 10 ))); do
    requests "$1" | grep -qxF "$2" && return 0
    sleep 0.1
  done
  return 1
}
# A fixed size: the same smallest and largest size, and not zero (no limit).
fixed_size() {
  local min max
  min=$(requests "$1" | sed -n 's/^set_min_size(\(.*\))$/\1/p' | tail -n 1)
  max=$(requests "$1" | sed -n 's/^set_max_size(\(.*\))$/\1/p' | tail -n 1)
  [ -n "$min" ] && [ "$min" = "$max" ] && [ "$min" != "0, 0" ]
}
# Waits up to $2 seconds until window number $1 has a fixed size. A box is
# parented before it is sized to its text, and its smallest and largest sizes
# are two requests: read at once, the log could hold none or one of them yet.
await_fixed_size() {
  for _ in $(seq $(( $2 * 10 ))); do
    fixed_size "$1" && return 0
    sleep 0.1
  done
  return 1
}

compositor_start

echo "== a box the window shows (a name on the command line that is no file)"
launch "$work/missing.mp4"
check "the box is kept over the main window" await_request 2 "set_parent(1)" 60
check "the box's empty caption shows the program's name" await_request 2 'set_title("Sonelle")' 60
check "the box has a fixed size" await_fixed_size 2 60
check "the main window is titled" await_request 1 'set_title("Sonelle")' 60
check "the main window names its desktop entry" await_request 1 'set_app_id("org.sonelle.Sonelle")' 60
kill -TERM "$pid"
code=0; wait_exit 60 || code=$?
check "a request to stop ends it (SIGTERM: 143)" [ "$code" = 143 ]

echo "== a box the conversion's worker shows (a file with no sound)"
echo "not a video" >"$work/notes.txt"
launch "$work/notes.txt"
# The engine is watched for at least five seconds; then the failure is reported.
check "the worker's box is kept over the main window" await_request 2 "set_parent(1)" 120
check "it has a fixed size" await_fixed_size 2 60
kill -TERM "$pid"
code=0; wait_exit 60 || code=$?
check "a request to stop ends it (SIGTERM: 143)" [ "$code" = 143 ]

echo "== the compositor gone in the middle of a conversion (a logout)"
ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=600 -c:a aac -ac 2 "$work/long.m4a"
launch "$work/long.m4a"
part=""
for _ in $(seq 600); do
  part=$(find "$work" -path '*/.sonelle-*/sound.WAV.part' -size +100k | head -n 1)
  [ -n "$part" ] && break
  sleep 0.1
done
check "the engine writes its file" [ -n "$part" ]
kill -KILL "$compositor"
wait "$compositor" 2>/dev/null || true
compositor=""
code=0; wait_exit 60 || code=$?
check "the program ends with a failing code, not a crash" [ "$code" = 1 ]
only_sources() { [ "$(ls -A "$work" | grep -vxE 'notes.txt|long.m4a|log|weston.log|runtime' | tr '\n' ' ')" = "" ]; }
check "it leaves only the sources" only_sources

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
