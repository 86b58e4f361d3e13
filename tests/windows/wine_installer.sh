#!/usr/bin/env bash
# The installer under Wine, in a Wine prefix of its own made for the run, as a
# user meets it: a silent install for the current user (/CurrentUser), then one
# for all users (Wine's user is an administrator, as one who chose "Run as
# administrator" is); each time the files, the Start menu entry and the
# registry entries are checked, a video is converted by the "Open with"
# command as registered (%1 replaced), and the silent uninstall, run as the
# "Apps" entry names it, leaves the prefix as it was, but for a user's file in
# the program's folder and the other programs' registry entries of a type.
# Then an install over a running Sonelle, which must change nothing, and a
# reinstall into another folder, which must leave one copy and one Apps entry.
#   wine_installer.sh SETUP_EXE WINDOW_PROBE_EXE
# The zip beside the installer gives the list of files it must install.
# WINE names the loader (default: wine; a 64-bit installer needs wine64).
set -euo pipefail
wine=${WINE:-wine}
setup=$(realpath "$1")
zip=${setup%-setup.exe}.zip
[ -f "$setup" ] && [ -f "$zip" ] || {
  echo "No installer and zip: configure with -DSONELLE_WINDOWS_INSTALLER=the -setup.exe of scripts/package-windows" >&2
  exit 1
}
probe_exe=$(realpath "$2")
work=$(mktemp -d /tmp/sonelle-setup-XXXXXX)
export WINEPREFIX="$work/prefix"
# Wine's menu builder would copy the Start menu into this machine's own menus.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir "$work/media" "$work/probe"
cp "$probe_exe" "$work/probe/"

source "$(dirname "$0")/../xserver.sh"
cleanup() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
xserver_start
"$wine" wineboot -i >/dev/null 2>&1
wineserver -p 60 2>/dev/null || true  # kept between the runs below

source "$(dirname "$0")/check.sh"
probe() { "$wine" "$work/probe/window_probe.exe" "$@" 2>/dev/null | tr -d '\r'; }
winpath() { "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
unixpath() { "$wine" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
# `reg query` of one value: its data, or nothing.
value() {  # value KEY NAME ("" for the default value)
  local args=(/v "$2"); [ -z "$2" ] && args=(/ve)
  "$wine" reg query "$1" "${args[@]}" 2>/dev/null | tr -d '\r' |
    sed -n 's/^    [^ ].*    REG_[A-Z_]*    \{0,1\}//p' | head -n 1
}
has_value() { "$wine" reg query "$1" /v "$2" >/dev/null 2>&1; }
# What the install may touch, as text: the registry of both roots (but the
# prefix's own bookkeeping) and the files of drive C: (but the temporary
# folders, where NSIS leaves the uninstaller's running copy to the next start
# of Windows).
snapshot() {  # snapshot OUT
  local root
  for root in HKCU HKLM; do
    "$wine" reg export "$root\\Software" "$(winpath "$work/$root.reg")" /y >/dev/null 2>&1
    # Wine's own settings and the network cards it sees change as it runs:
    # there only a mention of Sonelle counts.
    iconv -f UTF-16 -t UTF-8 "$work/$root.reg" | tr -d '\r' |
      awk '/^\[/ { skip = /^\[HKEY_CURRENT_USER\\Software\\Wine\\|NetworkCards/ } !skip || tolower($0) ~ /sonelle/'
  done >"$1"
  (cd "$WINEPREFIX/drive_c" && find . -path ./windows -prune -o -ipath '*/temp' -prune -o -print | sort) >>"$1"
}
# Waits up to $1 seconds for the rest of the arguments to succeed.
await() {
  local deadline=$(( SECONDS + $1 )); shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.5
  done
}
only_notes() { [ "$(cd "$dir" && find . -mindepth 1)" = ./notes.txt ]; }
key_gone() { ! "$wine" reg query "$1" >/dev/null 2>&1; }

# A video to open: 3 seconds of 48 kHz sound with a small picture.
video="$work/media/clip one.mp4"
ffmpeg -loglevel error -f lavfi -i "sine=frequency=1000:sample_rate=48000:duration=3" \
  -f lavfi -i "color=size=64x48:rate=10:duration=3" -c:a aac -c:v libx264 -shortest "$video"
wav_lasts() {  # a 16-bit stereo 44.1 kHz WAV of the video's 3 seconds (within a frame and the resampler's delay)
  local info
  info=$(ffprobe -v error -show_entries stream=codec_name,channels,sample_rate:format=duration -of csv=p=0 "$1" | tr '\n' ,)
  [[ $info =~ ^pcm_s16le,44100,2,([0-9.]+),$ ]] &&
    awk -v d="${BASH_REMATCH[1]}" 'BEGIN { exit !(d > 2.95 && d < 3.05) }'
}

# What a user had before: another program is the default for .mkv, and
# another is among .mp4's "Open with" programs.
"$wine" reg add 'HKCU\Software\Classes\.mkv' /ve /d Other.Player /f >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Classes\.mp4\OpenWithProgids' /v Other.Player /d "" /f >/dev/null 2>&1
snapshot "$work/before"
unzip -q "$zip" -d "$work/unzipped"

# The engine's complete source goes with the download: every source package
# its SOURCES.txt names, with the checksum named there, and every patch.
echo "== the engine's source beside the download"
engine_source=${setup%-setup.exe}-engine-source.tar
mkdir "$work/engine-source"
check "the engine's source archive is beside the installer" tar -xf "$engine_source" -C "$work/engine-source"
sources_txt=$(echo "$work/unzipped"/*/licences/SOURCES.txt)
check "SOURCES.txt names it" grep -qF "${engine_source##*/}" "$sources_txt"
has_packages() {
  local package version file sum n=0
  while read -r package version file sum; do
    [ "$(sha256sum <"$work/engine-source/engine-source/debian/$file" | cut -d' ' -f1)" = "$sum" ] || return 1
    n=$((n + 1))
  done < <(tr -d '\r' <"$sources_txt" | sed -n 's/^  \([^ ]*\) \([^ ]*\)  \([^ ]*\)  SHA-256 \([0-9a-f]*\)$/\1 \2 \3 \4/p')
  [ "$n" -ge 4 ]
}
check "it holds each source package SOURCES.txt names, as named" has_packages
check "and the engine's patches" diff -r "$(dirname "$0")/../../engine/patches" "$work/engine-source/engine-source/patches"

install_and_remove() {  # install_and_remove MODE ROOT FOLDER START_MENU [SETUP_ARGUMENT]
  local mode=$1 root=$2 folder=$3 start_menu=$4 classes="$2\\Software\\Classes"
  local key="$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Sonelle"
  echo "== installed for $mode"
  local code=0
  "$wine" "$setup" /S ${5:+"$5"} >/dev/null 2>&1 || code=$?
  check "$mode: the silent install exits 0" [ "$code" = 0 ]
  local dir
  dir=$(unixpath "$folder")
  check "$mode: the program's folder holds the zip's files, as they are there" \
    diff -r -x Uninstall.exe "$work/unzipped"/* "$dir"
  check "$mode: and the uninstaller" [ -f "$dir/Uninstall.exe" ]
  check "$mode: the Start menu entry" [ -f "$(unixpath "$start_menu")" ]

  check "$mode: Apps lists Sonelle" [ "$(value "$key" DisplayName)" = Sonelle ]
  check "$mode: with its version" grep -qxE '[0-9]+(\.[0-9]+)+' <<<"$(value "$key" DisplayVersion)"
  check "$mode: its publisher" [ "$(value "$key" Publisher)" = "The Sonelle developers" ]
  check "$mode: its icon" [ "$(value "$key" DisplayIcon)" = "\"$folder\\sonelle.exe\",0" ]
  check "$mode: its uninstaller" [ "$(value "$key" UninstallString)" = "\"$folder\\Uninstall.exe\"" ]
  check "$mode: its silent uninstaller" [ "$(value "$key" QuietUninstallString)" = "\"$folder\\Uninstall.exe\" /S" ]
  local size
  size=$(value "$key" EstimatedSize)
  check "$mode: its size in KB" [ $((size)) -ge $(( $(du -sk "$dir" | cut -f1) * 9 / 10 )) ]
  check "$mode: neither change nor repair" [ "$(value "$key" NoModify):$(value "$key" NoRepair)" = 0x1:0x1 ]

  local command
  command=$(value "$classes\\Sonelle.Video\\shell\\open\\command" "")
  check "$mode: the \"Open with\" command" [ "$command" = "\"$folder\\sonelle.exe\" \"%1\"" ]
  check "$mode: the application's command is the same" \
    [ "$(value "$classes\\Applications\\sonelle.exe\\shell\\open\\command" "")" = "$command" ]
  check "$mode: it supports .mp4" has_value "$classes\\Applications\\sonelle.exe\\SupportedTypes" .mp4
  check "$mode: it is among .mov's \"Open with\" programs" has_value "$classes\\.mov\\OpenWithProgids" Sonelle.Video
  check "$mode: and among .flac's" has_value "$classes\\.flac\\OpenWithProgids" Sonelle.Video
  check "$mode: .mkv's default program is kept" [ "$(value 'HKCU\Software\Classes\.mkv' "")" = Other.Player ]
  check "$mode: .mov's default program is not Sonelle" [ "$(value "$classes\\.mov" "")" != Sonelle.Video ]
  check "$mode: .mp4's other program stays" has_value 'HKCU\Software\Classes\.mp4\OpenWithProgids' Other.Player

  local file
  for file in "$folder\\sonelle.exe" "$folder\\Uninstall.exe" "$(winpath "$setup")"; do
    check "$mode: the version block of ${file##*\\} names the copyright holder" \
      grep -qx "Copyright (C) 2026 The Sonelle developers" <(probe version "$file")
  done
  check "$mode: the program's version block names it Sonelle.exe" \
    [ "$(probe version "$folder\\sonelle.exe" | grep -E '^(InternalName|OriginalFilename)=' | sort | tr '\n' ' ')" = \
      "InternalName=Sonelle.exe OriginalFilename=Sonelle.exe " ]

  # Explorer's "Open with" runs the command with the file's name for %1.
  rm -f "$work/media/clip one.WAV"
  code=0
  probe run "${command//%1/$(winpath "$video")}" || code=$?
  check "$mode: \"Open with\" converts the video, exit 0" [ "$code" = 0 ]
  check "$mode: the WAV beside it lasts as long as its sound" wav_lasts "$work/media/clip one.WAV"

  # A file of the user's in the program's folder, the second time.
  [ -n "${5:-}" ] || echo "mine" >"$dir/notes.txt"
  code=0
  probe run "$(value "$key" QuietUninstallString)" || code=$?
  check "$mode: the silent uninstall starts, exit 0" [ "$code" = 0 ]
  # The uninstaller goes on from its copy in the temporary folder.
  check "$mode: the uninstall ends" await 120 key_gone "$key"
  if [ -f "$dir/notes.txt" ]; then
    check "$mode: the user's file in its folder is kept, and nothing else" await 60 only_notes
    rm -r "$dir"
  fi
  rm -f "$work/media/clip one.WAV"
  check "$mode: nothing else is left, files or registry" await 60 unchanged
  diff "$work/before" "$work/after" | head -n 20 | sed 's/^/  | /' || true
}
unchanged() { snapshot "$work/after" && cmp -s "$work/before" "$work/after"; }

folder() { "$wine" cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
programs='Microsoft\Windows\Start Menu\Programs'
install_and_remove "the current user" HKCU "$(folder LOCALAPPDATA)\Programs\Sonelle" \
  "$(folder APPDATA)\\$programs\\Sonelle.lnk" /CurrentUser
install_and_remove "all users" HKLM "$(folder ProgramFiles)\Sonelle" "$(folder ProgramData)\\$programs\\Sonelle.lnk"

# A running Sonelle holds its files: an install over it changes nothing and
# says so with its exit code. Closed, a reinstall into another folder removes
# the first copy, keeping one Apps entry.
echo "== an upgrade over a running Sonelle, then a reinstall into another folder"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Sonelle'
first="$(folder LOCALAPPDATA)\Programs\Sonelle" second='C:\Tools\Sonelle'
first_dir=$(unixpath "$first")
code=0
"$wine" "$setup" /S /CurrentUser >/dev/null 2>&1 || code=$?
check "upgrade: the first install exits 0" [ "$code" = 0 ]
(cd "$first_dir" && exec "$wine" "$first_dir/sonelle.exe") >"$work/log" 2>&1 &
running=$!
shown() { xdotool search --onlyvisible --name '^Sonelle$' >/dev/null 2>&1; }
check "upgrade: Sonelle runs from the install" await 120 shown
touch "$work/marker"
code=0
"$wine" "$setup" /S /CurrentUser >/dev/null 2>&1 || code=$?
check "upgrade: over a running Sonelle the silent install fails (32, a sharing violation)" [ "$code" = 32 ]
check "upgrade: and writes no file" [ -z "$(find "$first_dir" -cnewer "$work/marker" -print -quit)" ]
kill "$running" 2>/dev/null || true
wait "$running" 2>/dev/null || true
gone() { ! shown; }
check "upgrade: Sonelle is closed" await 60 gone
code=0
"$wine" "$setup" /S /CurrentUser "/D=$second" >/dev/null 2>&1 || code=$?
check "reinstall: into another folder, exit 0" [ "$code" = 0 ]
check "reinstall: the new folder holds the zip's files" \
  diff -r -x Uninstall.exe "$work/unzipped"/* "$(unixpath "$second")"
check "reinstall: the first folder is gone" [ ! -e "$first_dir" ]
check "reinstall: one Apps entry, naming the new folder" [ "$(value "$key" InstallLocation)" = "$second" ]
check "reinstall: the Start menu entry" [ -f "$(unixpath "$(folder APPDATA)\\$programs\\Sonelle.lnk")" ]
code=0
probe run "$(value "$key" QuietUninstallString)" || code=$?
check "reinstall: the silent uninstall starts, exit 0" [ "$code" = 0 ]
check "reinstall: the uninstall ends" await 120 key_gone "$key"
rmdir "$(unixpath 'C:\Tools')" 2>/dev/null || true
check "reinstall: nothing is left, files or registry" await 60 unchanged
diff "$work/before" "$work/after" | head -n 20 | sed 's/^/  | /' || true

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
