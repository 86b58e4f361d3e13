#!/usr/bin/env bash
# The engine loads code of the program's own only from the folder the build
# fixed, and only where no one else could have put it there: a library planted
# where others can write, or past a ':' in the program's path, is never loaded.
#   plugin_folder.sh PROBE PLANTED_LIBRARY OWN_PLUGINS_BUILT(ON|OFF)
set -euo pipefail
probe=$(realpath "$1") planted=$(realpath "$2") own=$3
# The base must itself be trusted (owned by root or us, written by no one else
# up to the root) for the case that shows a planted library would be seen:
# the tests' own build folder is, on a normal build.
work=$(mktemp -d "$(dirname "$probe")/plugin-folder-XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
failures=0

# Puts the probe at $1 (a folder), runs it in $2 (default: its folder) with any
# environment after, and says whether the planted library was loaded.
run() {
  local at=$1 in=${2:-$1}
  shift 2 || shift $#
  mkdir -p "$at"
  cp "$probe" "$at/probe"
  rm -f "$work/marker"
  (cd "$in" && env SONELLE_PLANTED_MARKER="$work/marker" "$@" "$at/probe" >"$work/path") || {
    echo "FAIL: the probe in $at failed"; failures=$((failures + 1)); }
  [ -e "$work/marker" ] && echo loaded || echo absent
}

plant() { mkdir -p "$1" && cp "$planted" "$1/libplanted_plugin.so"; }

expect() {
  if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAIL: $1: $3, expected $2"; failures=$((failures + 1)); fi
}

# A shared folder anyone may write (no sticky bit): a build inside it, and
# what another user makes beside the build.
shared=$work/shared
mkdir -p "$shared" && chmod 777 "$shared"
plant "$shared/lib/x86_64-linux-gnu/sonelle/plugins"
plant "$shared/lib/sonelle/plugins"
plant "$shared/build/sonelle-plugins"
expect "a build in a folder anyone may write" absent "$(run "$shared/build")"

# A ':' in the program's path: the engine would split it, and load the part
# after it relative to the current folder.
mkdir -p "$work/cwd"
plant "$work/cwd/y/bin/sonelle-plugins"
plant "$work/x:y/bin/sonelle-plugins"
expect "a path holding ':'" absent "$(run "$work/x:y/bin" "$work/cwd")"

# A folder on the way that another user owns.
if [ "$(id -u)" = 0 ]; then
  plant "$work/theirs/bin/sonelle-plugins"
  chown nobody "$work/theirs"
  expect "a folder on the way that another user owns" absent "$(run "$work/theirs/bin")"
fi

# The plug-in folder a link to elsewhere.
plant "$work/elsewhere"
mkdir -p "$work/linked/bin" && ln -s "$work/elsewhere" "$work/linked/bin/sonelle-plugins"
expect "a link as the plug-in folder" absent "$(run "$work/linked/bin")"

# The plug-in folder itself writable by its group.
plant "$work/group/bin/sonelle-plugins"
chmod 775 "$work/group/bin/sonelle-plugins"
expect "a plug-in folder its group may write" absent "$(run "$work/group/bin")"

# A user's folder relative to the current one is not taken; an absolute one
# stays, after the program's own.
plant "$work/cwd/relative"
plant "$work/absolute"
expect "a relative folder in VLC_PLUGIN_PATH" absent \
  "$(run "$work/plain/bin" "$work/cwd" VLC_PLUGIN_PATH=relative)"
expect "an absolute folder in VLC_PLUGIN_PATH" loaded \
  "$(run "$work/plain/bin" "$work/cwd" VLC_PLUGIN_PATH="relative:$work/absolute")"
expect "the user's absolute folder kept" "$work/absolute" "$(tr ':' '\n' <"$work/path" | tail -n 1)"

# The same library beside a program in a trusted folder is loaded: the marks
# above would have shown it.
if [ "$own" = ON ]; then
  trusted=yes
  for dir in "$work" $(p=$work; while [ "$p" != / ]; do p=$(dirname "$p"); echo "$p"; done); do
    [ -L "$dir" ] && trusted=no
    # A shared folder with the sticky bit (/tmp): no one may replace what we own in it.
    case $(stat -c '%u %A' "$dir") in
      0\ *t | "$(id -u)"\ *t) continue ;;
    esac
    case $(stat -c '%u %A' "$dir") in
      0\ ?????w* | 0\ ????????w* | "$(id -u)"\ ?????w* | "$(id -u)"\ ????????w*) trusted=no ;;
      0\ * | "$(id -u)"\ *) ;;
      *) trusted=no ;;
    esac
  done
  if [ $trusted = yes ]; then
    plant "$work/trusted/bin/sonelle-plugins"
    expect "the program's own folder, trusted" loaded "$(run "$work/trusted/bin")"
    expect "the program's own folder first" "$work/trusted/bin/sonelle-plugins" "$(cut -d: -f1 <"$work/path")"
    mkdir -p "$work/sticky" && chmod 1777 "$work/sticky"
    plant "$work/sticky/build/bin/sonelle-plugins"
    expect "a build of ours in a shared folder with the sticky bit" loaded "$(run "$work/sticky/build/bin")"
  else
    echo "note: $work is not a trusted folder: the loaded case is not shown"
  fi
fi
exit $((failures > 0))
