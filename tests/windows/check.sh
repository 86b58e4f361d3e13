# The tally of the Wine tests' checks. Sourced; `check NAME CONDITION...` runs
# the condition, says ok or FAILED and counts it in $passed or $failed; a
# failure shows the end of the program's output, $work/log, where there is one.
passed=0 failed=0
check() {
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); echo "ok: $name"; else
    failed=$((failed + 1)); echo "FAILED: $name"
    tail -n 20 "$work/log" 2>/dev/null | sed 's/^/  | /'
  fi
}
