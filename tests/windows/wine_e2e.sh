#!/usr/bin/env bash
# Runs sonelle.exe under Wine on its own X server (Xvfb) with the real engine
# beside it (libvlc.dll, libvlccore.dll, plugins\ from
# scripts/build-engine-windows, or the whole zip of scripts/package-windows,
# unzipped), and drives it as a user would: the button, the
# file dialog (full paths typed, as Wine remembers the last folder), the
# keyboard, the command line. Media of each kind are made here with ffmpeg.
# What X does not show (the focused control, a box's message) is read with
# WINDOW_PROBE_EXE, run under the same Wine.
#   wine_e2e.sh SONELLE_EXE ENGINE_DIR_OR_ZIP WINDOW_PROBE_EXE WINE_PREFIX
# WINE names the loader (default: wine; a 64-bit program needs wine64).
set -euo pipefail
wine=${WINE:-wine}
exe=$(realpath "$1")
case "$2" in
  *.zip) [ -f "$2" ] ;;
  *) [ -n "$2" ] && [ -f "$2/libvlc.dll" ] ;;
esac || {
  echo "No engine for this build: configure it with -DSONELLE_WINDOWS_ENGINE=FOLDER, the folder that" >&2
  echo "scripts/build-engine-windows ARCH prints, or the zip of scripts/package-windows ARCH" >&2
  echo "(scripts/test-windows does that)." >&2
  exit 1
}
engine=$(realpath "$2")
probe_exe=$(realpath "$3")
export WINEPREFIX=$(realpath -m "$4")
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d /tmp/sonelle-wine-XXXXXX)
mkdir "$work/media" "$work/probe"
# The program's folder: where a user may unzip it, a path with spaces and
# letters outside the system's code page.
apps="$work/Program Files/Sonelle für alle κλ"
mkdir -p "$apps"
if [[ $engine == *.zip ]]; then
  unzip -q "$engine" -d "$apps"
  app=$(find "$apps" -mindepth 2 -maxdepth 2 -name sonelle.exe -printf '%h\n')
else
  app="$apps/Sonelle"
  mkdir "$app"
  cp "$exe" "$engine/libvlc.dll" "$engine/libvlccore.dll" "$app/"
  cp -r "$engine/plugins" "$app/"
fi
cp "$probe_exe" "$work/probe/"

source "$(dirname "$0")/../xserver.sh"
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
xserver_start
# A new prefix is made once (it takes a while); later runs reuse it.
[ -f "$WINEPREFIX/system.reg" ] || "$wine" wineboot -i >/dev/null 2>&1
wineserver -p 60 2>/dev/null || true  # kept between the runs below

source "$(dirname "$0")/check.sh"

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
start() {  # [FOLDER [ARGUMENT...]]: the current folder to start in, the program's own by default
  local folder=${1:-$app}
  shift || true
  # The windows shown before the program starts: looked at after, they would
  # include its own main window when it comes up fast, and that is never found.
  known=$(xdotool search --onlyvisible --name '' 2>/dev/null || true)
  (cd "$folder" && exec "$wine" "$app/sonelle.exe" "$@") >"$work/log" 2>&1 &
  pid=$!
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
# Ends the program if a failed case left it running, so that the next starts clean.
stop() {
  [ -n "$pid" ] || return 0
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
}
# Moves the pointer over an empty part of window $1: with no window manager
# the keyboard goes to the window under the pointer.
point_at() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove "$(( X + WIDTH * 900 / 1000 ))" "$(( Y + HEIGHT * 800 / 1000 ))"
}
# `probe focus`: the text of the focused control; `probe messages`: the texts
# of the shown dialogs' static controls, one a line.
probe() { "$wine" "$work/probe/window_probe.exe" "$@" 2>/dev/null | tr -d '\r'; }
await_probe() {  # await_probe SECONDS focus|messages TEXT: until a line of it is TEXT
  local deadline=$(( SECONDS + $1 ))
  while [ "$SECONDS" -lt "$deadline" ]; do
    probe "$2" | grep -qxF -- "$3" && return 0
    sleep 0.2
  done
  return 1
}
# Waits up to $1 seconds until the engine has written to its file in its
# hidden folder (it is then playing); prints its path.
await_part() {
  local part
  for _ in $(seq $(( $1 * 10 ))); do
    part=$(find "$work/media" -path '*/.sonelle-*/sound.WAV.part' -size +0 | head -n 1)
    [ -n "$part" ] && { echo "$part"; return 0; }
    sleep 0.1
  done
  return 1
}
no_hidden_file() { [ -z "$(find "$work/media" -name '.*')" ]; }
# A start that fails: the program started in FOLDER, SOURCE picked. The box
# says MESSAGE, the window stays for another try, and nothing is left behind:
# the file OLDER, if given, is what stood at the output name and still does
# (a folder: the output name is a link to it, and it keeps its one file).
failed_start() {  # failed_start FOLDER SOURCE MESSAGE [OLDER]
  local name
  name=$(basename "$2")
  start "$1"
  pick "$2"
  box=$(await_window 120 --name '') || box=""
  check "$name: the failure is reported in a box" [ -n "$box" ]
  check "$name: the box says \"$3\"" await_probe 60 messages "$3"
  [ -n "$box" ] && { click "$box" 500 500; xdotool key Return; await_gone "$box" 60 || true; }
  check "$name: the window stays open after the failure" kill -0 "$pid"
  if [ -d "${4:-}" ]; then
    check "$name: the link and its folder are kept" \
      [ "$(readlink "${2%.*}.WAV")" = "$4" -a "$(ls -A "$4")" = kept ]
  elif [ -n "${4:-}" ]; then
    check "$name: the older WAV is kept byte for byte" cmp -s "$4" "${2%.*}.WAV"
  else
    check "$name: no output is left" [ ! -e "${2%.*}.WAV" ]
  fi
  check "$name: no hidden file is left" no_hidden_file
  code=0; escape_exits || code=$?
  check "$name: then Escape closes, exit 0" [ "$code" = 0 ]
  stop
}
wav_ok() {  # 16-bit stereo 44.1 kHz PCM
  [ "$(ffprobe -v error -show_entries stream=codec_name,channels,sample_rate -of csv=p=0 "$1")" = "pcm_s16le,44100,2" ]
}
# SOURCE, picked, converts: the program ends with exit 0 and the WAV beside it.
converts() {  # converts SOURCE NAME
  start
  pick "$1"
  code=0; wait_exit 120 || code=$?
  check "$2: exits 0 after the conversion" [ "$code" = 0 ]
  check "$2: the WAV is beside the source, named after it" wav_ok "${1%.*}.WAV"
}
seconds() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }
frames() { ffprobe -v error -select_streams a -show_entries stream=duration_ts -of csv=p=0 "$1"; }
frames_within() {  # frames_within WAV LEAST MOST: its length in sample frames
  local n
  n=$(frames "$1") || return 1
  [[ $n =~ ^[0-9]+$ ]] && [ "$n" -ge "$2" ] && [ "$n" -le "$3" ]
}
# The WAV lasts as long as the source's sound, within $3 seconds.
lasts() {  # lasts WAV SECONDS TOLERANCE
  local length
  length=$(seconds "$1") || return 1
  awk -v a="$length" -v b="$2" -v t="$3" 'BEGIN { d = a - b; exit !(d <= t && -d <= t) }'
}
# Makes a 3-second clip: a 440 Hz tone at 48 kHz (unless the sound's options
# say otherwise), with a small picture when $3 names a video codec.
make_clip() {  # make_clip PATH "SOUND OPTIONS" VIDEO_CODEC|-
  local inputs=(-f lavfi -i sine=frequency=440:sample_rate=48000:duration=3) picture=(-vn)
  if [ "$3" != - ]; then
    inputs+=(-f lavfi -i testsrc=size=160x120:rate=25:duration=3)
    picture=(-c:v "$3")
  fi
  # shellcheck disable=SC2086 # the sound's options are words
  ffmpeg -nostdin -v error -y "${inputs[@]}" -ac 2 $2 "${picture[@]}" "$1"
}
# Converts SOURCE named on the command line, as Explorer's "Open with" does.
# Only its end is awaited: a short sound converts in less time than it takes
# to find the window, which may come and go between two looks.
convert_by_name() {  # convert_by_name SOURCE [FOLDER]: the current folder, the program's by default
  local name
  name=$("$wine" winepath -w "$1" 2>/dev/null)
  (cd "${2:-$app}" && exec "$wine" "$app/sonelle.exe" "$name") >"$work/log" 2>&1 &
  pid=$!
  code=0; wait_exit 300 || code=$?
}

if [[ $engine == *.zip ]]; then
  echo "== the download, unzipped into $apps"
  check "the zip holds this build's sonelle.exe" cmp -s "$exe" "$app/sonelle.exe"
  check "the zip holds the engine and its plug-in cache" \
    test -f "$app/libvlc.dll" -a -f "$app/libvlccore.dll" -a -f "$app/plugins/plugins.dat"
fi

echo "== each kind of media, converted by the real engine"
# One row a container with a sound codec found in it. The WAV is 16-bit stereo
# 44.1 kHz and holds the whole 3 seconds of sound, 132,300 sample frames: SHORT
# and LONG are how many frames it may fall short of that or go past it. None
# for lossless sound (FLAC at 44.1 and 48 kHz, plain and in Matroska; PCM in
# WAV, MOV and Matroska; ALAC): the engine keeps every sample. One codec frame
# for lossy sound, whose last frame is decoded whole, its padding included
# (Opus 20 ms, 882 frames; AAC 941; AC-3 1411; DTS 470; MP2 and MP3 1058;
# Vorbis and WMA 1882), and two past the end where the container does not
# record the encoder's delay (AAC in MPEG-TS and FLV, MP3 in AVI and FLV). PCM
# in AVI ends 16 frames short. Opus has a row for each container it comes in:
# WebM, Matroska (5.1), Ogg (.opus, mono) and MP4 (the engine's own demuxer).
# The WAV source is named .wave: as clip.wav its WAV would have its own name,
# letter case aside.
# file        sound options              picture     short  long
while read -r file sound picture short long; do
  src="$work/media/$file"
  make_clip "$src" "${sound//,/ }" "$picture"
  convert_by_name "$src"
  wav="${src%.*}.WAV"
  check "$file: exits 0 after the conversion" [ "$code" = 0 ]
  check "$file: the WAV is 16-bit stereo 44.1 kHz" wav_ok "$wav"
  check "$file: the WAV holds 132300 frames, $short fewer to $long more ($(frames "$wav" 2>/dev/null || echo none))" \
    frames_within "$wav" $((132300 - short)) $((132300 + long))
  check "$file: no other file is left" [ "$(ls -A "$work/media" | sort | tr '\n' ' ')" = "$(printf '%s\n' "$file" "${file%.*}.WAV" | sort | tr '\n' ' ')" ]
  stop
  rm -f "$src" "$wav"
done <<'TABLE'
flac.flac     -c:a,flac,-ar,44100        -           0      0
flac48.flac   -c:a,flac                  -           0      0
flac.mkv      -c:a,flac,-ar,44100        -           0      0
pcm.wave      -c:a,pcm_s16le,-f,wav      -           0      0
pcm.mov       -c:a,pcm_s16le             mpeg4       0      0
pcm.mkv       -c:a,pcm_s16le             -           0      0
alac.mov      -c:a,alac                  mpeg4       0      0
pcm.avi       -c:a,pcm_s16le             mpeg4       16     0
wma.wmv       -c:a,wmav2                 wmv2        1882   0
opus.webm     -c:a,libopus               libvpx      882    882
opus51.mkv    -c:a,libopus,-ac,6         -           882    882
mono.opus     -c:a,libopus,-ac,1         -           882    882
opus.mp4      -c:a,libopus               mpeg4       882    882
aac.mp4       -c:a,aac                   mpeg4       941    941
ac3.mkv       -c:a,ac3                   mpeg4       1411   1411
dts.mkv       -c:a,dca,-strict,-2        -           470    470
mp3.avi       -c:a,libmp3lame            mpeg4       1058   2116
aac.ts        -c:a,aac                   mpeg2video  941    1882
ac3.mts       -c:a,ac3                   mpeg2video  1411   1411
eac3.m2ts     -c:a,eac3                  mpeg2video  1411   1411
mp2.mpg       -c:a,mp2                   mpeg2video  1058   1058
aac.flv       -c:a,aac                   flv1        941    1882
mp3.flv       -c:a,libmp3lame,-ar,44100  flv1        1058   2116
vorbis.ogg    -c:a,libvorbis             -           1882   1882
TABLE

# A short last packet at 48 kHz: the resampler gives back all it holds. 288,100
# samples in FLAC frames of 4,800 end with one of 100; 288,384 in PCM packets
# of 1,000 end with one of 384: 264,692 and 264,953 frames at 44.1 kHz.
# file         filter graph                                            options                    frames
while read -r file graph options want; do
  src="$work/media/$file"
  # shellcheck disable=SC2086 # the options are words
  ffmpeg -nostdin -v error -y -f lavfi -i "$graph" -ac 2 ${options//,/ } "$src"
  convert_by_name "$src"
  wav="${src%.*}.WAV"
  check "$file: exits 0 after the conversion" [ "$code" = 0 ]
  check "$file: the WAV holds $want frames ($(frames "$wav" 2>/dev/null || echo none))" frames_within "$wav" "$want" "$want"
  stop
  rm -f "$src" "$wav"
done <<'TABLE'
last100.flac   sine=frequency=440:sample_rate=48000,atrim=end_sample=288100                      -c:a,flac,-frame_size,4800  264692
last384.mkv    sine=frequency=440:sample_rate=48000:samples_per_frame=1000,atrim=end_sample=288384  -c:a,pcm_s16le             264953
TABLE

make_clip "$work/media/clip.mp4" "-c:a aac" mpeg4
make_clip "$work/media/silent.mp4" "-an" mpeg4
: >"$work/media/empty.mp4"

echo "== a conversion through the file dialog"
start
pick "$work/media/clip.mp4"
code=0; wait_exit 120 || code=$?
check "exits 0 after the conversion" [ "$code" = 0 ]
check "the WAV is beside the source, 16-bit stereo 44.1 kHz" wav_ok "$work/media/clip.WAV"
check "no other file is left" [ "$(ls -A "$work/media" | tr '\n' ' ')" = "clip.WAV clip.mp4 empty.mp4 silent.mp4 " ]

echo "== started from another folder"
# The engine finds its plug-ins beside libvlccore.dll whatever the current
# folder (it says that --plugin-path no longer exists, and goes on).
rm "$work/media/clip.WAV"
start "$work"
pick "$work/media/clip.mp4"
code=0; wait_exit 120 || code=$?
check "exits 0 after the conversion" [ "$code" = 0 ]
check "the WAV is beside the source, as long as its sound" lasts "$work/media/clip.WAV" 3 0.05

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
check "the replaced WAV is the new one" lasts "$work/media/clip.WAV" 3 0.05

echo "== an older WAV that is read-only: said before converting"
echo "a read-only older WAV" >"$work/readonly.WAV"
cp "$work/readonly.WAV" "$work/media/clip.WAV"
chmod a-w "$work/media/clip.WAV"  # Wine's read-only attribute
failed_start "$app" "$work/media/clip.mp4" \
  "\"clip.WAV\" is read-only, so the sound track cannot be saved under that name." "$work/readonly.WAV"
chmod u+w "$work/media/clip.WAV"

echo "== a link to a folder at the output name (a junction): said before converting"
# No file can be renamed over it on Windows, so it is refused as a folder.
mkdir "$work/linked"
echo "a file in the linked folder" >"$work/linked/kept"
rm -f "$work/media/clip.WAV"
ln -s "$work/linked" "$work/media/clip.WAV"
failed_start "$app" "$work/media/clip.mp4" \
  "\"clip.WAV\" is a folder, so the sound track cannot be saved under that name." "$work/linked"
rm "$work/media/clip.WAV"

echo "== an older WAV open in another program: the user closes it and retries, cancels, or logs off"
# answer  key
while read -r answer key; do
  name="open older WAV, $answer"
  cp "$work/readonly.WAV" "$work/media/clip.WAV"
  "$wine" "$work/probe/window_probe.exe" hold "$("$wine" winepath -w "$work/media/clip.WAV" 2>/dev/null)" \
    >"$work/held" 2>/dev/null &
  holder=$!
  for _ in $(seq 600); do grep -qs held "$work/held" && break; sleep 0.1; done
  check "$name: another program holds the older WAV" grep -q held "$work/held"
  start
  pick "$work/media/clip.mp4"
  box=$(await_window 60 --name '') || box=""
  [ -n "$box" ] && { click "$box" 500 500; xdotool key y; await_gone "$box" 60 || true; }  # Yes, replace it
  check "$name: the finished WAV waits while the user is asked" \
    await_probe 120 messages "Close it and choose Retry, or Cancel to discard the new sound track."
  check "$name: the question names the open file" await_probe 10 messages \
    "\"$("$wine" winepath -w "$work/media/clip.WAV" 2>/dev/null)\" is open in another program."
  kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null || true
  box=$(await_window 60 --name '') || box=""
  if [ "$answer" = Log-off ]; then
    # The session ends while the question is shown: what Windows sends a program then.
    "$wine" wineboot --end-session >/dev/null 2>&1 || true
  else
    [ -n "$box" ] && { click "$box" 500 500; xdotool key "$key"; }
  fi
  if [ "$answer" = Log-off ]; then
    code=0; wait_exit 120 || code=$?
    check "$name: the program ends" [ "$code" != 124 ]
    check "$name: the older WAV is kept byte for byte" cmp -s "$work/readonly.WAV" "$work/media/clip.WAV"
  elif [ "$answer" = Retry ]; then
    code=0; wait_exit 120 || code=$?
    check "$name: the WAV is saved, exit 0" [ "$code" = 0 ]
    check "$name: it is the new one" wav_ok "$work/media/clip.WAV"
  else
    [ -n "$box" ] && { await_gone "$box" 60 || true; }
    check "$name: the window stays open" kill -0 "$pid"
    check "$name: the older WAV is kept byte for byte" cmp -s "$work/readonly.WAV" "$work/media/clip.WAV"
    code=0; escape_exits || code=$?
    check "$name: then Escape closes, exit 0" [ "$code" = 0 ]
  fi
  check "$name: no hidden file is left" no_hidden_file
  stop
done <<'EOF'
Retry   Return
Cancel  Escape
Log-off -
EOF
rm -f "$work/media/clip.WAV"

echo "== a name that Windows keeps for a device: said before converting"
cp "$work/media/clip.mp4" "$work/media/CON.mp4"
failed_start "$app" "$work/media/CON.mp4" "The sound track cannot be saved as \"$("$wine" winepath -w \
  "$work/media" 2>/dev/null)\\CON.WAV\": Windows keeps the name CON for a device, whatever the extension."
rm -f "$work/media/CON.mp4"

echo "== a path of 250 characters, and one whose folder's real path is longer still"
media_w=$("$wine" winepath -w "$work/media" 2>/dev/null)
# The folder at its longest (199 bytes with its separators), the rest the name.
deep="$work/media/$(printf 'd%.0s' $(seq $(( 199 - ${#media_w} - 2 ))))"
mkdir "$deep"
long_name=$(printf 'n%.0s' $(seq $(( 250 - 199 - 4 ))))
cp "$work/media/clip.mp4" "$deep/$long_name.mp4"
# A link to a folder whose own path passes MAX_PATH: the hidden file there
# would too.
far="$work/far/$(printf 'e%.0s' $(seq 120))/$(printf 'f%.0s' $(seq 120))"
mkdir -p "$far"
ln -s "$far" "$work/media/far"
cp "$work/media/clip.mp4" "$far/clip.mp4"
# source  its length as the file dialog takes it
while read -r source length; do
  name="${source:0:30}…, $length characters"
  check "$name: the path is as long as meant" [ "$("$wine" winepath -w "$source" 2>/dev/null | tr -d '\r\n' | wc -m)" = "$length" ]
  converts "$source" "$name"
  check "$name: no hidden file is left" [ -z "$(find -L "$work/media" -name '.*')" ]
  stop
done <<EOF
$deep/$long_name.mp4 250
$work/media/far/clip.mp4 $(( ${#media_w} + 13 ))
EOF
rm -rf "$deep" "$work/media/far" "$work/far"

echo "== names as long as a title: 150 letters, 60 Japanese ones"
for video in "$work/media/$(printf 'a%.0s' $(seq 150)).mp4" "$work/media/$(printf '日%.0s' $(seq 60)).mp4"; do
  cp "$work/media/clip.mp4" "$video"
  name="a name of $(basename "$video" .mp4 | tr -d "\n" | wc -m) letters"
  converts "$video" "$name, picked"
  stop
  rm -f "${video%.*}.WAV"
  convert_by_name "$video"
  check "$name, on the command line: exits 0" [ "$code" = 0 ]
  check "$name, on the command line: its WAV is made" wav_ok "${video%.*}.WAV"
  stop
  rm -f "$video" "${video%.*}.WAV"
done

echo "== a path past MAX_PATH, which the engine cannot open: its length is said"
far="$work/media/$(printf 'd%.0s' $(seq $(( 284 - ${#media_w} - 10 ))))"
mkdir "$far"
cp "$work/media/clip.mp4" "$far/clip.mp4"
far_w="$media_w\\$(basename "$far")\\clip.mp4"  # winepath takes no path this long
check "the path is 284 characters long" [ "${#far_w}" = 284 ]
# The box may come up with the main window: its message is read, not its window.
start "$app" "$far_w"
check "284 characters: a box with the program's own first line" await_probe 60 messages "Error Obtaining Complete File Name"
shown="${far_w:0:80}...${far_w: -160}"  # a box shows so long a path by its start and end
check "284 characters: the length is the cause" await_probe 60 messages "The path of the video \"$shown\" is too \
long for the media engine: it is 284 characters long, and the engine opens videos by paths of at most 259 \
characters, the limit Windows keeps for programs unless its long paths are turned on."
stop
rm -rf "$far"

echo "== two videos on the command line, in one run"
for v in a b; do cp "$work/media/clip.mp4" "$work/media/$v.mp4"; done
start "$app" "$("$wine" winepath -w "$work/media/a.mp4" 2>/dev/null)" "$("$wine" winepath -w "$work/media/b.mp4" 2>/dev/null)"
code=0; wait_exit 300 || code=$?
check "two videos: exits 0 after both" [ "$code" = 0 ]
check "two videos: both WAVs are made" eval 'wav_ok "$work/media/a.WAV" && wav_ok "$work/media/b.WAV"'
rm -f "$work/media/a.mp4" "$work/media/b.mp4" "$work/media/a.WAV" "$work/media/b.WAV"

echo "== a source without sound"
failed_start "$app" "$work/media/silent.mp4" "There is an Error in Attempting to Convert this File to WAV"
failed_start "$app" "$work/media/empty.mp4" "There is an Error in Attempting to Convert this File to WAV"

echo "== a name in two scripts, outside the system's code page"
two="$work/media/κλιπ клип.mp4"
cp "$work/media/clip.mp4" "$two"
start
pick "$two"
code=0; wait_exit 120 || code=$?
check "exits 0 after the conversion" [ "$code" = 0 ]
check "the WAV has the source's name and its whole sound" lasts "$work/media/κλιπ клип.WAV" 3 0.05
check "no other file is left" [ -z "$(find "$work/media" -name '*.WAV' ! -name 'clip.WAV' ! -name 'κλιπ клип.WAV')" ]

echo "== the same name on the command line, as Explorer passes it"
rm -f "$work/media/κλιπ клип.WAV"
convert_by_name "$two"
check "exits 0 after the conversion, with no click" [ "$code" = 0 ]
check "the WAV has the source's name" wav_ok "$work/media/κλιπ клип.WAV"

echo "== --version, the help and a wrong option"
out=$(cd "$app" && "$wine" "$app/sonelle.exe" --version 2>/dev/null | tr -d '\r') && code=0 || code=$?
version_ok=false
[[ "$code:$out" =~ ^0:Sonelle\ [0-9]+(\.[0-9]+)+$ ]] && version_ok=true
check "--version prints the version, exit 0" $version_ok
help=$(cd "$app" && "$wine" "$app/sonelle.exe" --help 2>/dev/null | tr -d '\r') && code=0 || code=$?
check "--help prints the usage, exit 0" [ "$code:${help%%:*}" = "0:Usage" ]
out=$(cd "$app" && "$wine" "$app/sonelle.exe" '/?' 2>/dev/null | tr -d '\r') && code=0 || code=$?
check "/? prints the same help, exit 0" [ "$code:$out" = "0:$help" ]
code=0; (cd "$app" && "$wine" "$app/sonelle.exe" --bogus >/dev/null 2>&1) || code=$?
check "an unknown option exits 2" [ "$code" = 2 ]

echo "== the keyboard"
# At the start the focus is on Cancel, first in tab order: Space presses it,
# while Enter presses the default button, "Select Video to Extract Audio". Tab
# takes the focus to that button.
# tab  key     what the key does
while read -r tab key does; do
  keys="$key"; [ "$tab" = Tab ] && keys="Tab, then $key"
  start
  check "$keys: at the start the focus is on Cancel" await_probe 60 focus "Cancel"
  focused="Cancel"
  point_at "$wid"
  if [ "$tab" = Tab ]; then
    xdotool key Tab
    focused="Select Video to Extract Audio"
    check "$keys: Tab moves the focus to the other button" await_probe 60 focus "$focused"
  fi
  xdotool key "$key"
  if [ "$does" = opens ]; then
    open=$(await_window 60 --name '^Open$') || open=""
    check "$keys: opens the file dialog" [ -n "$open" ]
    if [ -n "$open" ]; then
      point_at "$open"
      xdotool key Escape
      check "$keys: Escape cancels the file dialog" await_gone "$open" 60
    fi
    point_at "$wid"
    check "$keys: the focus is back on $focused in the main window" await_probe 60 focus "$focused"
    xdotool key Escape  # with the focus there, Escape reaches the main window
  fi
  code=0; wait_exit 60 || code=$?
  check "$keys: then the window closes, exit 0" [ "$code" = 0 ]
  stop
done <<'EOF'
-    Return  opens
-    space   closes
Tab  Return  opens
Tab  space   opens
EOF

echo "== engines with parts missing"
# The 32-bit download has no plug-in cache (plugins.dat: its maker cannot run
# here), and the engine then reads its plug-in folder itself; other builds of
# the engine may lack the soxr resampler, whose options it then refuses; with
# no plug-ins at all it does not start.
# copy        what is taken out of plugins\
while read -r copy removed; do
  full=$app
  app="$apps/$copy"
  cp -r "$full" "$app"
  rm -rf "${app:?}/plugins/"$removed
  rm -f "$work/media/clip.WAV"
  if [ "$copy" = no-plugins ]; then
    failed_start "$app" "$work/media/clip.mp4" "Failed Instance"
  else
    convert_by_name "$work/media/clip.mp4"
    check "$copy: exits 0 after the conversion" [ "$code" = 0 ]
    check "$copy: the WAV has the whole sound" lasts "$work/media/clip.WAV" 3 0.05
    stop
  fi
  rm -rf "$app"
  app=$full
done <<'TABLE'
no-cache      plugins.dat
no-soxr       audio_filter/libsoxr_plugin.dll
no-plugins    *
TABLE
rm -f "$work/media/clip.WAV"

echo "== a cancel or a kill during a conversion"
# Three hours of sound: the conversion surely still runs when it is stopped (it
# takes a minute or more), and a cancel that did nothing would leave a whole WAV.
ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:sample_rate=8000:duration=10800 -ac 1 -c:a pcm_s16le \
  "$work/media/long.mkv"
echo "an older WAV, kept until a new one is finished" >"$work/older.WAV"
# how     an older WAV at the output name (replaced on Yes)
while read -r how older; do
  name="$how, ${older/#-/no older WAV}"
  rm -f "$work/media/long.WAV"
  [ "$older" = older ] && cp "$work/older.WAV" "$work/media/long.WAV"
  start
  pick "$work/media/long.mkv"
  if [ "$older" = older ]; then
    box=$(await_window 60 --name '') || box=""
    check "$name: the replace question is asked" [ -n "$box" ]
    [ -n "$box" ] && { click "$box" 500 500; xdotool key y; }  # Yes
  fi
  part=$(await_part 120) || part=""
  check "$name: the engine writes a hidden file beside the output" [ -n "$part" ]
  case $how in
    Cancel) click "$wid" 138 872 ;;
    Escape)
      point_at "$wid"
      await_probe 60 focus "Select Video to Extract Audio" || true  # the keyboard is back in the window
      xdotool key Escape ;;
    kill) kill -KILL "$pid" ;;
  esac
  code=0; wait_exit 120 || code=$?
  if [ "$how" = kill ]; then
    check "$name: the program is gone" [ "$code" = 137 ]
  else
    check "$name: the program ends once the engine stops, exit 0" [ "$code" = 0 ]
    check "$name: no hidden file is left" no_hidden_file
  fi
  if [ "$older" = older ]; then
    check "$name: the older WAV is kept byte for byte" cmp -s "$work/older.WAV" "$work/media/long.WAV"
  else
    check "$name: nothing is left under the output name" [ ! -e "$work/media/long.WAV" ]
  fi
  stop
  rm -rf "$work"/media/.sonelle-*  # what a kill leaves
done <<'EOF'
Cancel  -
Escape  older
kill    -
kill    older
EOF

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
