# Shared by the shell tests (source it): a scratch folder `work` removed at the end with the
# processes the test started, `fail`, and the simulator started and waited for.
#   source "$(dirname "$0")/../support/script_helpers.sh" NAME
work=$(mktemp -d "${TMPDIR:-/tmp}/talisk-$1.XXXXXX")
started_pids=()
cleanup() {
  local pid
  for pid in "${started_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Remembers a process this test started in the background, to end it at the end.
started() {
  started_pids+=("$1")
}

# Waits for a process this test started and forgets it; returns its exit status.
finished() {
  local pid=$1 status=0 kept=() other
  wait "$pid" || status=$?
  for other in "${started_pids[@]}"; do
    [[ $other == "$pid" ]] || kept+=("$other")
  done
  started_pids=("${kept[@]}")
  return "$status"
}

# start_simulator TALISK_SIM CONFIG: runs the simulator on CONFIG until the end of the test
# (or `finished $sim_pid` after a kill) and waits for its ready line.
start_simulator() {
  "$1" "$2" >"$work/sim.out" 2>"$work/sim.err" &
  sim_pid=$!
  started "$sim_pid"
  for _ in $(seq 150); do
    grep -q ready "$work/sim.out" 2>/dev/null && return 0
    kill -0 "$sim_pid" 2>/dev/null || fail "talisk-sim: $(cat "$work/sim.err")"
    sleep 0.1
  done
  fail "talisk-sim did not become ready"
}
