#!/usr/bin/env bash
# The word a finished conversion gives of its WAV: a notice through the
# desktop's notification service, seen by a small service of the test's own
# on a D-Bus session of its own; and none, with the run ending as usual, after
# a cancel, where no service answers, and where no session bus is there.
#   notify.sh PATH_TO_SONELLE
# Runs itself again inside dbus-run-session.
set -euo pipefail
source "$(dirname "$0")/session_bus.sh"
bin=$(realpath "$1")
work=$(mktemp -d /tmp/sonelle-notify-XXXXXX)
source "$(dirname "$0")/xdrive.sh"
service=""
trap '[ -n "$service" ] && kill "$service" 2>/dev/null; cleanup' EXIT

# The service: answers what it shows (its first argument, comma-separated)
# and records each notice as a line of JSON; "silent" never answers at all.
cat >"$work/service.py" <<'PY'
import json, sys
import dbus, dbus.mainloop.glib, dbus.service
from gi.repository import GLib

shown, mode, record = sys.argv[1], sys.argv[2], sys.argv[3]
NAME = "org.freedesktop.Notifications"

class Service(dbus.service.Object):
    @dbus.service.method(NAME, in_signature="", out_signature="as", async_callbacks=("ok", "fail"))
    def GetCapabilities(self, ok, fail):
        if mode != "silent":
            ok([c for c in shown.split(",") if c])

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        image = hints.get("image-data")
        with open(record, "a") as f:
            json.dump({"app": str(app), "summary": str(summary), "body": str(body),
                       "entry": str(hints.get("desktop-entry", "")),
                       "image": [int(image[0]), int(image[1]), len(image[6])] if image else None}, f)
            f.write("\n")
        return 1

    @dbus.service.method(NAME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("test", "sonelle", "1", "1.2")

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
name = dbus.service.BusName(NAME, bus, do_not_queue=True)
Service(bus, "/org/freedesktop/Notifications")
print("ready", flush=True)
GLib.MainLoop().run()
PY
start_service() {  # SHOWN MODE
  : >"$work/service.log"
  /usr/bin/python3 "$work/service.py" "$1" "$2" "$work/notices" >"$work/service.log" 2>&1 &  # Debian's, with its D-Bus module
  service=$!
  for _ in $(seq 600); do grep -q ready "$work/service.log" && return 0; sleep 0.1; done
  echo "the test's notification service did not start:"; cat "$work/service.log"
  return 1
}
stop_service() {
  kill "$service" 2>/dev/null || true
  wait "$service" 2>/dev/null || true
  service=""
}

passed=0 failed=0
check() {  # check NAME CONDITION...
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); echo "ok: $name"; else
    failed=$((failed + 1)); echo "FAILED: $name"
    sed 's/^/  notices| /' "$work/notices" 2>/dev/null || true
    grep -v '^\[[0-9a-f]*\]' "$work/log" 2>/dev/null | tail -n 20 | sed 's/^/  | /' || true
  fi
}
# A field of the last notice recorded, or "none".
field() { /usr/bin/python3 -c 'import json, sys
lines = open(sys.argv[1]).read().splitlines() if __import__("os").path.exists(sys.argv[1]) else []
print(json.loads(lines[-1])[sys.argv[2]] if lines else "none")' "$work/notices" "$1"; }
notices() { [ -e "$work/notices" ] && wc -l <"$work/notices" || echo 0; }

# A name and a folder with what markup would take for its own.
films="$work/Tom & Jerry's films"
mkdir -p "$films"
ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=3 \
  -f lavfi -i testsrc=size=160x120:rate=10:duration=3 -c:a aac -ac 2 -c:v mpeg4 "$films/<b>clip & co.mp4"
ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=600 -c:a aac -ac 2 "$work/long.m4a"
video="$films/<b>clip & co.mp4"
wav="$films/<b>clip & co.WAV"

convert() {  # convert VIDEO: from the command line, as the file manager does; its exit code
  rm -f "$wav"
  launch "$1"
  local code=0
  wait_exit 120 || code=$?
  return "$code"
}

echo "== a service that takes markup"
start_service "body,body-markup,persistence" answers
code=0; convert "$video" || code=$?
check "the conversion ends, exit 0" [ "$code" = 0 ]
check "its WAV is there" [ -s "$wav" ]
check "one notice was given" [ "$(notices)" = 1 ]
check "its title says the sound track is saved" [ "$(field summary)" = "Sound track saved" ]
expected_body="&lt;b&gt;clip &amp; co.WAV
in ${work}/Tom &amp; Jerry's films"
check "its text names the WAV and its folder, escaped as markup" [ "$(field body)" = "$expected_body" ]
check "it comes from Sonelle" [ "$(field app)" = "Sonelle" ]
check "it names the desktop entry" [ "$(field entry)" = "org.sonelle.Sonelle" ]
check "it shows the program's icon" [ "$(field image)" = "[48, 48, 9216]" ]

echo "== a cancelled conversion says nothing"
: >"$work/notices"
launch "$work/long.m4a"
for _ in $(seq 600); do find "$work" -path '*/.sonelle-*/sound.WAV.part' | grep -q . && break; sleep 0.1; done
cancel
code=0; wait_exit 60 || code=$?
check "the cancel ends the program, exit 0" [ "$code" = 0 ]
check "no notice was given" [ "$(notices)" = 0 ]
stop_service

echo "== a service that shows plain text"
: >"$work/notices"
start_service "body" answers
code=0; convert "$video" || code=$?
check "the conversion ends, exit 0" [ "$code" = 0 ]
check "its text names the WAV and its folder as they are" [ "$(field body)" = "<b>clip & co.WAV
in $films" ]
stop_service

# Where no word can be given, the run ends as usual, with its WAV.
ends_as_usual() {  # ends_as_usual CASE
  local code=0
  convert "$video" || code=$?
  check "$1: the conversion ends, exit 0" [ "$code" = 0 ]
  check "$1: its WAV is there" [ -s "$wav" ]
}
echo "== where no word can be given"
start_service "" silent
ends_as_usual "a service that never answers"
stop_service
ends_as_usual "no service on the bus"
DBUS_SESSION_BUS_ADDRESS="" XDG_RUNTIME_DIR="$work/no-runtime" ends_as_usual "no session bus"

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
