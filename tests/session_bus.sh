# Sourced first by a test that needs a D-Bus session of its own: runs the test
# again inside dbus-run-session, once.
if [ -z "${SONELLE_OWN_SESSION_BUS:-}" ]; then
  exec env SONELLE_OWN_SESSION_BUS=1 dbus-run-session -- "$0" "$@"
fi
