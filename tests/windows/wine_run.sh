#!/usr/bin/env bash
# Runs a Windows test program under Wine, on an X server of its own (Xvfb), and
# ends with the program's exit code.
#   wine_run.sh PROGRAM_EXE WINE_PREFIX [ARGUMENTS...]
# WINE names the loader (default: wine; a 64-bit program needs wine64).
set -euo pipefail
wine=${WINE:-wine}
exe=$(realpath "$1")
export WINEPREFIX=$(realpath -m "$2")
shift 2
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

source "$(dirname "$0")/../xserver.sh"
cleanup() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
xserver_start
# A new prefix is made once (it takes a while); later runs reuse it.
[ -f "$WINEPREFIX/system.reg" ] || "$wine" wineboot -i >/dev/null 2>&1
cd "$(dirname "$exe")"
"$wine" "$exe" "$@"
