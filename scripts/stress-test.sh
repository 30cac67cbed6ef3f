#!/usr/bin/env bash
# The whole suite on a loaded machine: as many busy loops as the machine has cores run beside
# CTest, and the suite runs three times over; each run is reported with its counts and time.
# A test that fails here is a fault of the test or of the product, to be found and fixed, not
# retried: the log of a failed run is kept and named.
#
# Usage: scripts/stress-test.sh [RUNS]   (default 3; the build tree is build/, see ./build.sh)
#   STRESS_JOBS   CTest's parallel jobs (default 10)
set -uo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
-h | --help)
    sed -n '2,8p' "$0"
    exit 0
    ;;
esac
runs=${1:-3}
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: scripts/stress-test.sh [RUNS]   (RUNS a whole number from 1)" >&2
    exit 2
fi
jobs=${STRESS_JOBS:-10}
cores=$(nproc 2>/dev/null || echo 4)
if [[ ! -d build ]]; then
    echo "no build tree: run ./build.sh first" >&2
    exit 2
fi

busy=()
stop_busy() {
    if ((${#busy[@]})); then
        kill "${busy[@]}" 2>/dev/null
        wait "${busy[@]}" 2>/dev/null
    fi
    busy=()
}
trap stop_busy EXIT
for ((i = 0; i < cores; i++)); do
    (while :; do :; done) &
    busy+=($!)
done
echo "stress: ${runs} runs of the whole suite (ctest -j${jobs}) beside ${cores} busy loops"

failed_runs=0
for ((run = 1; run <= runs; run++)); do
    log=$(mktemp "${TMPDIR:-/tmp}/stress-run${run}-XXXXXX.log")
    started=$(date +%s)
    ctest --test-dir build -j"$jobs" --output-on-failure >"$log" 2>&1
    status=$?
    seconds=$(($(date +%s) - started))
    summary=$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1)
    echo "run ${run}/${runs}: ${summary:-no summary from ctest}, ${seconds} s"
    if ((status != 0)); then
        failed_runs=$((failed_runs + 1))
        sed -n '/The following tests FAILED:/,$p' "$log"
        echo "  log kept: ${log}"
    else
        rm -f "$log"
    fi
done
echo "stress: $((runs - failed_runs)) of ${runs} runs passed"
((failed_runs == 0))
