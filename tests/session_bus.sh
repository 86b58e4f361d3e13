# Sourced first by a test that needs a D-Bus session of its own: runs the test
# again inside dbus-run-session, once, with a home and a runtime folder of its
# own. The session's services (the screen-reader bus among them) put their
# sockets there: under the machine's own, the screen-reader bus of every test
# and desktop on the machine is the same socket (~/.cache/at-spi/bus), and a
# test met the others' buses.
if [ -z "${SONELLE_OWN_SESSION_BUS:-}" ]; then
  own_world=$(mktemp -d /tmp/sonelle-session-XXXXXX)
  mkdir -m 700 "$own_world/home" "$own_world/runtime"
  own_code=0
  env -u XDG_CACHE_HOME SONELLE_OWN_SESSION_BUS=1 HOME="$own_world/home" XDG_RUNTIME_DIR="$own_world/runtime" \
    dbus-run-session -- "$0" "$@" || own_code=$?
  # The session's services end with its bus; what they leave is removed.
  rm -rf --one-file-system "$own_world"
  exit "$own_code"
fi
