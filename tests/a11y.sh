#!/usr/bin/env bash
# What a screen reader reads of the real program over AT-SPI, in a D-Bus session
# and on an X server of the test's own: the main window, its controls, and a
# message box with its message.
#   a11y.sh PATH_TO_SONELLE
# Runs itself again inside dbus-run-session.
set -euo pipefail
source "$(dirname "$0")/session_bus.sh"
bin=$(realpath "$1")
work=$(mktemp -d /tmp/sonelle-a11y-XXXXXX)
source "$(dirname "$0")/xdrive.sh"
# The toolkit speaks to screen readers once the desktop says one is in use; a
# test has no desktop to say so.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

# A folder where the WAV would go: the box says so at once.
touch "$work/clip.mp4"
mkdir "$work/clip.WAV"
start
read_tree() {
  /usr/bin/python3 - "$@" <<'PY'  # Debian's, which has pyatspi
import sys, time
import pyatspi

def walk(node, depth=0):
    yield node, depth
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)

# Prints the program's windows and controls: role, name, description.
deadline = time.time() + 60
while True:
    apps = [a for a in pyatspi.Registry.getDesktop(0) if a is not None and a.name.lower() == "sonelle"]
    lines = []
    for app in apps:
        for node, depth in walk(app):
            if depth == 0:
                continue
            lines.append("%s%s|%s|%s" % ("  " * (depth - 1), node.getRoleName(), node.name, node.description))
    want = sys.argv[1]
    if any(want in l for l in lines) or time.time() > deadline:
        print("\n".join(lines))
        break
    time.sleep(0.2)
PY
}
passed=0 failed=0
check() {  # check NAME CONDITION...
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); echo "ok: $name"; else
    failed=$((failed + 1)); echo "FAILED: $name"
    sed 's/^/  | /' "$work/tree"
  fi
}
has() { grep -qxF "$1" "$work/tree"; }

read_tree "push button|Cancel|" >"$work/tree"
check "the main window is a dialog named Sonelle" has "dialog|Sonelle|"
check "its button to pick a video is named" has "  push button|Select Video to Extract Audio|"
check "its Cancel button is named" has "  push button|Cancel|"
check "its progress bar is named" has "  progress bar|Progress|"

select_video
pick "$work/clip.mp4"
box=$(await_window 60 --classname '^sonelle$') || box=""
read_tree "alert|" >"$work/tree"
message='"clip.WAV" is a folder, so the sound track cannot be saved under that name.

Rename or move it and try again.'
check "the box is an alert that reads out its message" \
  python3 -c 'import sys; t = open(sys.argv[1]).read(); sys.exit(("alert|Sonelle|" + sys.argv[2]) not in t)' \
  "$work/tree" "$message"
check "its OK button is named" has "  push button|OK|"
[ -n "$box" ] && await_focus "$box" 60 && xdotool key Return && await_gone "$box" 60
# Escape goes to the window with the keyboard focus: on a busy machine the main
# window gets it back a while after the box has gone.
check "the main window has the keyboard focus again" await_focus "$wid" 60
xdotool key Escape
code=0; wait_exit 60 || code=$?
check "the program ends after Escape, exit 0" [ "$code" = 0 ]

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
