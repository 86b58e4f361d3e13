#!/usr/bin/env bash
# What the program answers on its command line without opening a window (and
# without a display): help and version on standard output with exit 0, a wrong
# argument on standard error with exit 2.
#   command_line.sh PATH_TO_SONELLE
set -uo pipefail
bin=$1
failed=0
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
expect() {  # expect NAME CODE STDOUT-PATTERN STDERR-PATTERN ARGUMENT...
  local name=$1 want=$2 outPattern=$3 errPattern=$4; shift 4
  local out err code=0
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin" "$@" 2>"$errors") || code=$?
  err=$(cat "$errors")
  if [ "$code" = "$want" ] && [[ "$out" =~ $outPattern ]] && [[ "$err" =~ $errPattern ]]; then
    echo "ok: $name"
  else
    echo "FAILED: $name: exit $code"; echo "  stdout: $out"; echo "  stderr: $err"; failed=1
  fi
}
expect "--help" 0 '^Usage: sonelle \[VIDEO\]' '^$' --help
expect "-h, with a file too" 0 '^Usage: sonelle' '^$' clip.mp4 -h
expect "--version" 0 '^Sonelle [0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$' '^$' --version
expect "an unknown option" 2 '^$' "^sonelle: unknown option '--bogus'"$'\n'"Try 'sonelle --help'" --bogus clip.mp4
# A file still needs a window: without a display the program says so.
expect "a file without a display" 1 '^$' '^Sonelle cannot open its window: no display' clip.mp4
expect "two videos without a display" 1 '^$' '^Sonelle cannot open its window: no display' a.mp4 b.mkv
expect "after --, a name that begins with '-'" 1 '^$' '^Sonelle cannot open its window' -- --bogus
exit $failed
