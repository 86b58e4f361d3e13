#!/usr/bin/env bash
# Runs sonelle.exe under Wine on its own X server (Xvfb) with the stand-in
# engine DLL beside it, and drives it as a user would: the button, the file
# dialog (full paths typed, as Wine remembers the last folder), the keyboard.
#   wine_e2e.sh SONELLE_EXE STAND_IN_LIBVLC_DLL WINE_PREFIX
# WINE names the loader (default: wine; a 64-bit program needs wine64).
set -euo pipefail
wine=${WINE:-wine}
exe=$(realpath "$1")
dll=$(realpath "$2")
export WINEPREFIX=$(realpath -m "$3")
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d /tmp/sonelle-wine-XXXXXX)
mkdir "$work/app" "$work/media"
cp "$exe" "$dll" "$work/app/"

source "$(dirname "$0")/../xserver.sh"
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
xserver_start 700 200
# A new prefix is made once (it takes a while); later runs reuse it.
[ -f "$WINEPREFIX/system.reg" ] || "$wine" wineboot -i >/dev/null 2>&1
wineserver -p 60 2>/dev/null || true  # kept between the runs below

passed=0 failed=0
check() {  # check NAME CONDITION...
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); echo "ok: $name"; else
    failed=$((failed + 1)); echo "FAILED: $name"
    tail -n 20 "$work/log" 2>/dev/null | sed 's/^/  | /'
  fi
}

# Waits up to $1 seconds for a shown window that `xdotool search` finds with
# the other arguments and that was not there when the main window came up
# (a message box's empty caption leaves it no name to look for); prints its id.
await_window() {
  local seconds=$1 id; shift
  for _ in $(seq $(( seconds * 10 ))); do
    id=$(xdotool search --onlyvisible "$@" 2>/dev/null | grep -vxF -e "${known:-none}" | head -n 1) &&
      [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
await_gone() {  # window $1, up to $2 seconds
  for _ in $(seq $(( $2 * 10 ))); do
    xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$1" || return 0
    sleep 0.1
  done
  return 1
}
# Clicks a point of window $1 given as a fraction (per mille) of its size: the
# layout is in dialog units, so the fractions hold whatever the font.
click() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove "$(( X + WIDTH * $2 / 1000 ))" "$(( Y + HEIGHT * $3 / 1000 ))" click 1
}
start() {
  (cd "$work/app" && exec "$wine" sonelle.exe) >"$work/log" 2>&1 &
  pid=$!
  known=$(xdotool search --onlyvisible --name '' 2>/dev/null || true)
  wid=$(await_window 120 --name '^Sonelle$') || { echo "no main window"; return 1; }
  known=$(xdotool search --onlyvisible --name '' 2>/dev/null || true)
}
pick() {  # types a full path into the file dialog
  local open=""
  # A window just shown may not take clicks yet: clicked again until the dialog opens.
  for _ in $(seq 12); do
    click "$wid" 491 220
    open=$(await_window 5 --name '^Open$') && break
  done
  [ -n "$open" ] || { echo "no file dialog"; return 1; }
  click "$open" 500 500  # the file list, so that the dialog has the keyboard
  xdotool key alt+n  # the file name box
  local name
  name=$("$wine" winepath -w "$1" 2>/dev/null)
  if LC_ALL=C grep -q '[^ -~]' <<<"$name"; then
    # xdotool cannot type letters outside ASCII into Wine: pasted instead.
    printf '%s' "$name" | xclip -selection clipboard -in
    xdotool key ctrl+a ctrl+v
  else
    xdotool type --delay 5 "$name"
  fi
  xdotool key Return
  await_gone "$open" 60
}
# Presses Escape in the main window until the program ends (a window just
# shown or just given back the keyboard may not take it yet); the exit code.
escape_exits() {
  local code=124
  for _ in $(seq 12); do
    click "$wid" 900 500  # an empty part of the window
    xdotool key Escape
    code=0; wait_exit 5 || code=$?
    [ "$code" != 124 ] && break
  done
  return "$code"
}
wav_ok() {  # 16-bit stereo 44.1 kHz PCM
  [ "$(ffprobe -v error -show_entries stream=codec_name,channels,sample_rate -of csv=p=0 "$1")" = "pcm_s16le,44100,2" ]
}

echo "some video" >"$work/media/clip.mp4"
: >"$work/media/empty.mp4"

echo "== a conversion that completes"
start
pick "$work/media/clip.mp4"
code=0; wait_exit 120 || code=$?
check "exits 0 after the conversion" [ "$code" = 0 ]
check "the WAV is beside the source, 16-bit stereo 44.1 kHz" wav_ok "$work/media/clip.WAV"
check "no other file is left" [ "$(ls -A "$work/media" | tr '\n' ' ')" = "clip.WAV clip.mp4 empty.mp4 " ]

echo "== Escape with nothing running"
start
code=0; escape_exits || code=$?
check "Escape closes the window, exit 0" [ "$code" = 0 ]

echo "== the replace question"
echo "older" >"$work/media/clip.WAV"
start
pick "$work/media/clip.mp4"
box=$(await_window 60 --name '') || box=""
check "a question is asked" [ -n "$box" ]
[ -n "$box" ] && { click "$box" 500 500; xdotool key y; }  # Yes
code=0; wait_exit 120 || code=$?
check "Yes replaces the WAV, exit 0" [ "$code" = 0 ]
check "the replaced WAV is the new one" wav_ok "$work/media/clip.WAV"

echo "== a source without sound"
start
pick "$work/media/empty.mp4"
box=$(await_window 120 --name '') || box=""
check "the failure is reported in a box" [ -n "$box" ]
[ -n "$box" ] && { click "$box" 500 500; xdotool key Return; await_gone "$box" 60 || true; }
check "the window stays open after the failure" kill -0 "$pid"
check "no output is left for the failed source" [ ! -e "$work/media/empty.WAV" ]
check "no hidden file is left" bash -c "[ -z \"\$(find '$work/media' -name '.*')\" ]"
code=0; escape_exits || code=$?
check "then Escape closes, exit 0" [ "$code" = 0 ]

echo "== a name in two scripts, outside the system's code page"
two="$work/media/κλιπ клип.mp4"
echo "some video" >"$two"
start
pick "$two"
code=0; wait_exit 120 || code=$?
check "exits 0 after the conversion" [ "$code" = 0 ]
check "the WAV has the source's name" wav_ok "$work/media/κλιπ клип.WAV"
check "no other file is left" [ -z "$(find "$work/media" -name '*.WAV' ! -name 'clip.WAV' ! -name 'κλιπ клип.WAV')" ]

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
