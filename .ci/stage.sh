# Sourced by .ci/run (and its test): `stage NAME LIMIT COMMAND...` runs COMMAND
# as one bounded, timed stage of CI.
#
# LIMIT is minutes, or seconds with an "s" (90s). When $ci_deadline is set
# (SECONDS at which the whole run must have ended), no stage runs past it: CI
# ends by itself, naming the stage, before anyone has to stop it. The stage runs
# in a process group of its own, so that everything it starts (ctest, X
# servers, Wine, mmdebstrap) can be stopped with it: `timeout --foreground`
# stopped only the first process, and a stage's children lived on after it. On
# overrun the whole group is sent TERM, then KILL $STAGE_KILL_AFTER seconds
# (60) later, and the stage is named; whatever the stage left running when it
# ended, overrun or not, is killed too. A stage ended by a signal to CI (Ctrl-C)
# takes its group with it.
stage_group=""
stage_stop() {  # kills what is left of the running stage's process group
  # Mostly the group is gone already: a failed kill must not end a caller
  # that runs under `set -e`, as .ci/run does.
  if [ -n "$stage_group" ]; then kill -KILL -- "-$stage_group" 2>/dev/null || true; fi
  stage_group=""
}
stage() {
  local name=$1 limit=$2 begun=$SECONDS rc=0
  shift 2
  local seconds=${limit%s}
  [[ $limit == *s ]] || seconds=$((limit * 60))
  if [ -n "${ci_deadline:-}" ] && [ $((ci_deadline - SECONDS)) -lt "$seconds" ]; then
    seconds=$((ci_deadline - SECONDS > 1 ? ci_deadline - SECONDS : 1))
  fi
  limit=${seconds}s
  echo "== $name"
  # timeout makes itself the leader of a new process group (unless told
  # --foreground) and, on overrun, signals that whole group. Started in the
  # background so that this shell stays outside it and can clean up after it.
  timeout --kill-after="${STAGE_KILL_AFTER:-60}" "$limit" "$@" &
  stage_group=$!
  trap 'stage_stop; exit 130' INT
  trap 'stage_stop; exit 143' TERM
  wait "$stage_group" || rc=$?
  stage_stop
  trap - INT TERM
  if [ "$rc" = 124 ] || [ "$rc" = 137 ]; then
    echo "CI: the stage \"$name\" did not end within its limit ($limit) and was stopped with all it had started." >&2
  fi
  [ "$rc" = 0 ] || return "$rc"
  echo "== $name: $((SECONDS - begun)) s (CI so far: $((SECONDS - ${started:-0})) s)"
}
