#!/usr/bin/env bash
# CI's stage function: a stage that overruns its limit is stopped with all it
# started (children that ignore TERM too), and says which stage it was; a stage
# that ends on time leaves nothing running behind it either.
#   ci_stage.sh PATH_TO_.ci/stage.sh
set -uo pipefail
source "$1"
export STAGE_KILL_AFTER=1
tag=sonelle-stage-test-$$
work=$(mktemp -d /tmp/sonelle-ci-stage-XXXXXX)
trap 'pkill -KILL -f -- "$tag" 2>/dev/null; rm -rf "$work"' EXIT

passed=0 failed=0
check() {  # check NAME CONDITION...
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); echo "ok: $name"; else
    failed=$((failed + 1)); echo "FAILED: $name"
    sed 's/^/  | /' "$work/err"
    pgrep -a -f -- "$tag" | sed 's/^/  left: /'
  fi
}
# Processes named after this run's tag, still there up to 10 s after the stage.
none_left() {
  for _ in $(seq 100); do pgrep -f -- "$tag" >/dev/null || return 0; sleep 0.1; done
  return 1
}
# A command that starts sleeping children (one of which ignores TERM, one in a
# grandchild) and then waits for them.
sleepers() {
  bash -c "exec -a $tag-child sleep 300" &
  bash -c "trap '' TERM; exec -a $tag-deaf sleep 300" &
  bash -c "bash -c 'exec -a $tag-grandchild sleep 300' & wait" &
  wait
}
export -f sleepers
export tag

begun=$SECONDS rc=0
stage "a stage that sleeps" 2s bash -c sleepers >"$work/out" 2>"$work/err" || rc=$?
check "the stage fails with timeout's code" test "$rc" = 124 -o "$rc" = 137
check "it is named in the message" grep -qF 'the stage "a stage that sleeps" did not end within its limit (2s)' "$work/err"
check "no process of it is left" none_left
check "it was stopped within seconds" [ $((SECONDS - begun)) -lt 30 ]

rc=0
stage "a stage that leaves a child" 60s bash -c "bash -c 'exec -a $tag-orphan sleep 300' & exit 0" \
  >"$work/out" 2>"$work/err" || rc=$?
check "a stage that ends on time passes" [ "$rc" = 0 ]
check "and what it left running is stopped" none_left

# As .ci/run calls it: bare, under `set -e`, the stage's group long gone.
rc=0
bash -c 'set -euo pipefail; source "$1"; stage "a stage under set -e" 60s true; echo "went on"' _ "$1" \
  >"$work/out" 2>"$work/err" || rc=$?
check "under set -e a stage that passes lets CI go on" grep -qx "went on" "$work/out"
check "and CI's exit status stays 0" [ "$rc" = 0 ]

rc=0
stage "a failing stage" 60s false >"$work/out" 2>"$work/err" || rc=$?
check "a failing stage fails with its own code" [ "$rc" = 1 ]
check "and is not said to have overrun" [ ! -s "$work/err" ]

rc=0 begun=$SECONDS
ci_deadline=$((SECONDS + 2)) stage "a stage past CI's deadline" 60 bash -c sleepers >"$work/out" 2>"$work/err" || rc=$?
check "a stage is cut at CI's deadline" test "$rc" = 124 -o "$rc" = 137
check "which is said" grep -qF 'the stage "a stage past CI'"'"'s deadline" did not end' "$work/err"
check "and nothing of it is left" none_left
check "within seconds" [ $((SECONDS - begun)) -lt 30 ]

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
