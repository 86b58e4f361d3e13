#!/usr/bin/env bash
# Drives the real sonelle program on a real X server (Xvfb), as a user would:
# clicks, the file dialog, the keyboard, files dragged from a small window of
# its own as from a file manager; real media made here with ffmpeg.
#   e2e.sh PATH_TO_SONELLE PATH_TO_DRAG_SOURCE
set -euo pipefail
bin=$(realpath "$1")
drag_source=$(realpath "$2")
work=$(mktemp -d /tmp/sonelle-e2e-XXXXXX)
source "$(dirname "$0")/xdrive.sh"

passed=0 failed=0
check() {  # check NAME CONDITION...
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); echo "ok: $name"; else
    failed=$((failed + 1)); echo "FAILED: $name"
    # What the program said, without the engine's own chatter.
    grep -v '^\[[0-9a-f]*\]' "$work/log" 2>/dev/null | tail -n 40 | sed 's/^/  | /'
  fi
}

ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=3 \
  -f lavfi -i testsrc=size=160x120:rate=10:duration=3 -c:a aac -ac 2 -c:v mpeg4 "$work/clip.mp4"
ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=600 -c:a aac -ac 2 "$work/long.m4a"
echo "not a video" > "$work/notes.txt"

wav_ok() {  # 16-bit stereo 44.1 kHz PCM
  [ "$(ffprobe -v error -show_entries stream=codec_name,channels,sample_rate -of csv=p=0 "$1")" = "pcm_s16le,44100,2" ]
}
seconds() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }

echo "== a conversion that completes"
start
select_video
pick "$work/clip.mp4"
code=0; wait_exit 120 || code=$?
check "exits 0 after the conversion" [ "$code" = 0 ]
check "the WAV is 16-bit stereo 44.1 kHz" wav_ok "$work/clip.WAV"
check "the WAV is as long as the sound" awk -v s="$(seconds "$work/clip.WAV")" 'BEGIN { exit !(s > 2.95 && s < 3.05) }'
rm -f "$work/clip.WAV"

echo "== the file dialog opens in the folder used last"
# A run that picks FILE in the file dialog; its exit code in $code.
pick_in_a_run() { start; select_video; pick "$1"; code=0; wait_exit 120 || code=$?; }
mkdir -p "$work/last"
cp "$work/clip.mp4" "$work/last/clip.mp4"
pick_in_a_run "$work/last/clip.mp4"
check "a pick in another folder converts, exit 0" [ "$code" = 0 ]
rm -f "$work/last/clip.WAV"
# A name typed alone is taken in the folder the dialog shows: the one used last,
# not the current folder, which holds a clip.mp4 too.
picked_in_last() { [ "$code" = 0 ] && [ -s "$work/last/clip.WAV" ] && [ ! -e "$work/clip.WAV" ]; }
pick_in_a_run "./clip.mp4"
check "the next run's dialog opens there, exit 0" picked_in_last
rm -f "$work/last/clip.WAV" "$work/clip.WAV"

echo "== the desktop's own file dialog: GTK's, through the toolkit's platform theme"
export QT_QPA_PLATFORMTHEME=gtk3  # as on GNOME and the desktops like it
start
select_video
open=$(await_window 60 --name '^Open$') || open=""
gtk_chooser() { [ -n "$open" ] && [ "$(property "$open" WM_WINDOW_ROLE)" = '"GtkFileChooserDialog"' ]; }
check "it is GTK's file chooser" gtk_chooser
pick "./clip.mp4"
code=0; wait_exit 120 || code=$?
check "it opens in the folder used last too, and its pick converts, exit 0" picked_in_last
rm -rf "$work/last"
unset QT_QPA_PLATFORMTHEME

echo "== videos named on the command line, as a file manager names them"
# A full path with a space and letters beyond ASCII, then a path relative to
# the current folder: each converts without a click and the program ends.
cp "$work/clip.mp4" "$work/été clip.mp4"
for arg in "$work/été clip.mp4" clip.mp4; do
  launch "$arg"
  code=0; wait_exit 120 || code=$?
  check "sonelle '$arg' exits 0 after the conversion" [ "$code" = 0 ]
done
check "the WAV of the full path is made" wav_ok "$work/été clip.WAV"
check "the WAV of the relative path is made" wav_ok "$work/clip.WAV"
rm -f "$work/clip.WAV" "$work/été clip.WAV" "$work/été clip.mp4"

echo "== names as long as the disk takes, on the command line"
# A title of 150 letters, one of 60 Japanese letters (180 bytes), and a path
# of about 3,000 bytes through folders of 200.
japanese=$(printf '日%.0s' $(seq 60))
ascii=$(printf 'a%.0s' $(seq 150))
deep="$work"; for _ in $(seq 14); do deep="$deep/$(printf 'd%.0s' $(seq 200))"; done
mkdir -p "$deep"
for video in "$work/$ascii.mp4" "$work/$japanese.mp4" "$deep/clip.mp4"; do
  cp "$work/clip.mp4" "$video"
  launch "$video"
  code=0; wait_exit 120 || code=$?
  check "a path of ${#video} characters converts, exit 0" [ "$code" = 0 ]
  check "its WAV is made beside it" wav_ok "${video%.mp4}.WAV"
  rm -f "$video" "${video%.mp4}.WAV"
done
rm -rf "$work/$(printf 'd%.0s' $(seq 200))"

echo "== several videos on the command line, in one run"
ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=3 -c:a libvorbis "$work/b.mkv"
cp "$work/clip.mp4" "$work/a.mp4"
launch "$work/a.mp4" "$work/b.mkv"
code=0; wait_exit 240 || code=$?
check "sonelle a.mp4 b.mkv exits 0 after both" [ "$code" = 0 ]
check "a.WAV is made" wav_ok "$work/a.WAV"
check "b.WAV is made" wav_ok "$work/b.WAV"
rm -f "$work/a.WAV" "$work/b.WAV"
# One that fails stops none of the others; one box lists it, then the window closes.
launch "$work/a.mp4" "$work/notes.txt" "$work/b.mkv"
box=$(await_window 240 --classname '^sonelle$') || box=""
check "after the last, one box lists what failed" [ -n "$box" ]
check "both others are converted by then" eval 'wav_ok "$work/a.WAV" && wav_ok "$work/b.WAV"'
[ -n "$box" ] && await_focus "$box" 60 && xdotool key Return
code=0; wait_exit 60 || code=$?
check "then the window closes, exit 1: one failed" [ "$code" = 1 ]
check "nothing is written for the failed one" [ ! -e "$work/notes.WAV" ]
rm -f "$work/a.WAV" "$work/b.WAV"

echo "== opened from the installed desktop entry, as a file manager opens it"
prefix="$work/prefix"
cmake --install "$(dirname "$bin")" --prefix "$prefix" >/dev/null
entry="$prefix/share/applications/org.sonelle.Sonelle.desktop"
in_desktop() {
  env PATH="$prefix/bin:$PATH" XDG_DATA_DIRS="$prefix/share:/usr/share" XDG_DATA_HOME="$work/home" \
    XDG_CONFIG_HOME="$work/config" "$@"
}
lists_sonelle() { in_desktop gio mime video/mp4 | grep -x $'\torg.sonelle.Sonelle.desktop' >/dev/null; }  # all read: pipefail
# Launched by gio, the program is not our child: the one our prefix runs.
ours() { for p in $(pgrep -x sonelle); do [ "$(readlink "/proc/$p/exe")" = "$prefix/bin/sonelle" ] && return 0; done; return 1; }
ended() { ! ours; }
check "gio lists Sonelle for video/mp4" lists_sonelle
in_desktop gio launch "$entry" "$work/clip.mp4" >"$work/log" 2>&1
for _ in $(seq 1200); do [ -e "$work/clip.WAV" ] && ended && break; sleep 0.1; done
check "the entry converts the file it is given" wav_ok "$work/clip.WAV"
check "and the program has ended" ended
rm -f "$work/clip.WAV"
# "Open With" on two files: one process converts both, one after the other.
in_desktop gio launch "$entry" "$work/a.mp4" "$work/b.mkv" >"$work/log" 2>&1
most=0
for _ in $(seq 2400); do
  n=0; for p in $(pgrep -x sonelle); do [ "$(readlink "/proc/$p/exe")" = "$prefix/bin/sonelle" ] && n=$((n + 1)); done
  [ "$n" -gt "$most" ] && most=$n
  [ -e "$work/a.WAV" ] && [ -e "$work/b.WAV" ] && ended && break
  sleep 0.1
done
check "the entry converts both files it is given" eval 'wav_ok "$work/a.WAV" && wav_ok "$work/b.WAV"'
check "in one process" [ "$most" = 1 ]
rm -rf "$work/clip.WAV" "$work/a.WAV" "$work/b.WAV" "$prefix" "$work/home" "$work/config"

echo "== videos dropped on the window, as from a file manager"
# drop FILE...: pressed in the source's window, dragged over the main window
# and released there; the source says whether the drop was taken.
drop() {
  "$drag_source" "$@" >"$work/dragged" 2>/dev/null &
  dragger=$!
  local source X Y WIDTH HEIGHT SCREEN WINDOW
  source=$(timeout 60 xdotool search --sync --onlyvisible --name '^drag source$' | head -n 1)
  eval "$(xdotool getwindowgeometry --shell "$source")"
  local from_x=$(( X + WIDTH / 2 )) from_y=$(( Y + HEIGHT / 2 ))
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  local to_x=$(( X + WIDTH / 2 )) to_y=$(( Y + HEIGHT * 8 / 10 ))  # below the button, right of Cancel
  xdotool mousemove "$from_x" "$from_y" mousedown 1
  for i in $(seq 20); do
    xdotool mousemove "$(( from_x + (to_x - from_x) * i / 20 ))" "$(( from_y + (to_y - from_y) * i / 20 ))"
    sleep 0.05  # the pointer's path, as a hand moves it
  done
  xdotool mouseup 1
}
dropped() {  # dropped: the source's answer, once it has one
  for _ in $(seq 600); do [ -s "$work/dragged" ] && { cat "$work/dragged"; return 0; }; sleep 0.1; done
  return 1
}
start
drop "$work/clip.mp4"
check "the drop is taken" [ "$(dropped)" = taken ]
code=0; wait_exit 120 || code=$?
check "the dropped video converts, exit 0, with no click" [ "$code" = 0 ]
check "its WAV is made" wav_ok "$work/clip.WAV"
kill "$dragger" 2>/dev/null || true
rm -f "$work/clip.WAV" "$work/dragged"
start
drop "$work/a.mp4" "$work/b.mkv"
check "a drop of two files is taken" [ "$(dropped)" = taken ]
code=0; wait_exit 240 || code=$?
check "both convert in the one window, exit 0" [ "$code" = 0 ]
check "both WAVs are made" eval 'wav_ok "$work/a.WAV" && wav_ok "$work/b.WAV"'
kill "$dragger" 2>/dev/null || true
rm -f "$work/a.WAV" "$work/b.WAV" "$work/dragged"

echo "== a name on the command line that is no file"
for arg in "$work/missing.mp4" "$work"; do
  launch "$arg"
  box=$(await_window 60 --classname '^sonelle$') || box=""
  check "'$arg' is reported in a box" [ -n "$box" ]
  await_focus "$box" 60
  xdotool key Return
  await_gone "$box" 60
  check "the window stays open after the box" kill -0 "$pid"
  cancel
  code=0; wait_exit 60 || code=$?
  check "then Cancel closes it, exit 0" [ "$code" = 0 ]
done
check "nothing is written for them" [ ! -e "$work/missing.WAV" ]

echo "== Escape with nothing running"
start
# A caption, a system menu and a sizing frame: title, border, resize handles
# and menu; moving, sizing and closing.
check "the window manager is told the main window's frame" \
  await_property "$wid" _MOTIF_WM_HINTS "0x3, 0x26, 0x1e, 0x0, 0x0" 60
xdotool key Escape
code=0; wait_exit 60 || code=$?
check "Escape closes the window, exit 0" [ "$code" = 0 ]

echo "== the window's menu, where About is"
# Alt+Space is the window manager's on most desktops: a right click and
# Shift+F10 open the window's menu; its last item opens the About box.
# A menu is a window of the program's own that the window manager does not
# frame (override-redirect).
shown_menu() {
  local id
  for id in $(xdotool search --onlyvisible --classname '^sonelle$' 2>/dev/null | grep -vx "$wid"); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Override Redirect State: yes' && return 0
  done
  return 1
}
await_menu() { for _ in $(seq 600); do shown_menu && return 0; sleep 0.1; done; return 1; }
start
xdotool mousemove "$(( X + 10 ))" "$(( Y + 10 ))" click 3
check "a right click opens the window's menu" await_menu
xdotool key Escape
for _ in $(seq 100); do shown_menu || break; sleep 0.1; done
xdotool key shift+F10
check "Shift+F10 opens it" await_menu
xdotool key Up Return
about=$(await_window 60 --name '^About Sonelle$') || about=""
check "its last item opens the About box" [ -n "$about" ]
check "the main window stays open meanwhile" kill -0 "$pid"
[ -n "$about" ] && await_focus "$about" 60 && xdotool key Escape && await_gone "$about" 60
xdotool windowfocus "$wid" 2>/dev/null || true  # no window manager here hands the focus back
xdotool key Escape
code=0; wait_exit 60 || code=$?
check "then Escape closes the window, exit 0" [ "$code" = 0 ]

echo "== the keyboard right after the start"
start
# The focus is on Cancel, which is no default button: Enter gives the default
# "Select Video to Extract Audio", and the file dialog opens.
xdotool key Return
open=$(await_window 60 --name '^Open$') || open=""
check "Enter opens the file dialog" [ -n "$open" ]
[ -n "$open" ] && await_focus "$open" 60 && xdotool key Escape && await_gone "$open" 60
check "the window stays after the file dialog is cancelled" kill -0 "$pid"
# The focus is back on Cancel, where Space presses it.
await_focus "$wid" 60
xdotool key space
code=0; wait_exit 60 || code=$?
check "Space on Cancel closes the window, exit 0" [ "$code" = 0 ]

rm -f "$work/a.mp4" "$work/b.mkv"
only_sources() { [ "$(ls -A "$work" | grep -vxE 'clip.mp4|long.m4a|notes.txt|log' | tr '\n' ' ')" = "" ]; }

echo "== a cancel in the middle"
start
select_video
pick "$work/long.m4a"
# The engine has opened its output (whatever its name) once a new file is there.
for _ in $(seq 600); do
  ls -A "$work" | grep -qvxE 'clip.mp4|long.m4a|notes.txt|log' && break
  sleep 0.1
done
cancel
code=0; wait_exit 60 || code=$?
check "the window closes after the engine stops, exit 0" [ "$code" = 0 ]
check "a cancelled conversion leaves only the sources, no WAV finished or not" only_sources
# Ours only: tests beside this one may run the same program in folders of their own.
none_left() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/exe" 2>/dev/null)" = "$bin" ] && [ "$(readlink "$p/cwd" 2>/dev/null)" = "$work" ] && return 1
  done
  return 0
}
check "nothing is left running" none_left

echo "== a bad input, then a second pick"
start
select_video
pick "$work/notes.txt"
# The engine is watched for at least five seconds; then the failure is reported.
box=$(await_window 120 --classname '^sonelle$') || box=""
check "the failure is reported in a box" [ -n "$box" ]
check "the box's empty caption shows the program's name" await_property "$box" _NET_WM_NAME '"Sonelle"' 60
# A caption, a system menu and a modal frame: title, border and menu; moving and closing.
check "the window manager is told the box's frame" await_property "$box" _MOTIF_WM_HINTS "0x3, 0x24, 0x1a, 0x0, 0x0" 60
await_focus "$box" 60
xdotool key Return  # dismisses "There is an Error in Attempting to Convert this File to WAV"
await_gone "$box" 60
check "the window stays open after the failure" kill -0 "$pid"
check "no output is left for the bad input" [ ! -e "$work/notes.WAV" ]
select_video
pick "$work/clip.mp4"
code=0; wait_exit 120 || code=$?
check "the second pick converts, exit 0" [ "$code" = 0 ]
check "its WAV is made" wav_ok "$work/clip.WAV"
rm -f "$work/clip.WAV"

# Waits until the engine has written some of its file in its hidden folder.
await_part() {
  part=""
  for _ in $(seq 300); do
    part=$(find "$work" -path '*/.sonelle-*/sound.WAV.part' -size +100k | head -n 1)
    [ -n "$part" ] && return 0
    sleep 0.1
  done
  return 1
}

echo "== a conversion killed midway, then the next one in that folder"
start
select_video
pick "$work/long.m4a"
check "the engine writes a file in a hidden folder beside the output" await_part
kill -KILL "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=""
check "nothing has the output name" [ ! -e "$work/long.WAV" ]
start
select_video
pick "$work/clip.mp4"
code=0; wait_exit 120 || code=$?
check "the next conversion converts, exit 0" [ "$code" = 0 ]
rm -f "$work/clip.WAV"
check "and removes what the killed one left" only_sources

echo "== a request to stop (SIGTERM) midway"
start
select_video
pick "$work/long.m4a"
await_part || true
kill -TERM "$pid"
code=0; wait_exit 60 || code=$?
check "the program ends with a failing code (SIGTERM: 143)" [ "$code" = 143 ]
check "it leaves only the sources" only_sources

echo "== the display lost midway (a logout)"
start
select_video
pick "$work/long.m4a"
await_part || true
kill -KILL "$xvfb"
wait "$xvfb" 2>/dev/null || true
code=0; wait_exit 60 || code=$?
check "the program ends with a failing code, not a crash" [ "$code" = 1 ]
check "it leaves only the sources" only_sources

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
