#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (ASan+UBSan) into build-fuzz/ and runs each
# for SECONDS (default 60), at most JOBS (default 6) at once.
#
#   fuzz/run.sh [SECONDS] [TARGET...]      e.g. fuzz/run.sh 600, fuzz/run.sh 30 fuzz_guddef
#
# Each target starts from its seeds (fuzz/seeds/<target>, never changed) and keeps what it
# learns in build-fuzz/corpus/<target>; crashes and broken properties land in
# build-fuzz/findings/<target>/ (add each as a seed once fixed), the log in
# build-fuzz/logs/<target>.log. One summary line per target; the exit code is 1 when any
# target found something.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
jobs=${JOBS:-6}
# Absolute paths: a target may change its working folder.
build=$PWD/build-fuzz
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in fuzz/targets/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DGLEANIX_SANITIZE=address,undefined -DGLEANIX_FUZZ=ON -DGLEANIX_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j8 --target "${targets[@]}"

# Leaks are checked by scripts/sanitize.sh asan over the whole suite; here they would stop a
# run at the first cache Qt fills lazily.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1
export QT_QPA_PLATFORM=offscreen

run_target() {
  local target=$1
  mkdir -p "$build/corpus/$target" "$build/findings/$target" "$build/logs"
  "$build/bin/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$target/" "$build/corpus/$target" "$PWD/fuzz/seeds/$target" \
    >"$build/logs/$target.log" 2>&1 || true
}

running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
wait

status=0
printf '%-26s %12s %8s %8s %8s %8s\n' target executions exec/s cov features findings
for target in "${targets[@]}"; do
  log="$build/logs/$target.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  found=$(find "$build/findings/$target" -type f | wc -l)
  printf '%-26s %12s %8s %8s %8s %8s\n' "$target" "${runs:-?}" "${speed:-?}" "${cov:-?}" "${ft:-?}" "$found"
  if [ "$found" -gt 0 ]; then status=1; fi
done
exit "$status"
