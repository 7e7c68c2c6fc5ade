#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/) with clang's libFuzzer and runs each one for
# a bounded time, starting from its committed corpus. Inputs the run finds go
# to a scratch folder in the build directory, never into the tree; an input
# that breaks a target is kept in BUILD_DIR/crashes/ and fails the run.
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET] [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-20}"
build="${2:-$root/build-fuzz}"

"$root/scripts/install-fuzz-deps.sh"
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-16 "${launcher[@]}" >/dev/null
ninja -C "$build"

mkdir -p "$build/crashes" "$build/logs"
targets=()
for binary in "$build"/fuzz-*; do targets+=("${binary##*/fuzz-}"); done

run() {
  local target="$1"
  local scratch="$build/found/$target"
  mkdir -p "$scratch"
  # The committed corpus comes second: libFuzzer adds what it finds to the
  # first folder only.
  "$build/fuzz-$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
    -print_final_stats=1 -artifact_prefix="$build/crashes/$target-" \
    "$scratch" "$root/fuzz/corpus/$target" >"$build/logs/$target.log" 2>&1 </dev/null
}

# As many targets at once as there are cores.
jobs="$(nproc)"
declare -A status=()
for ((i = 0; i < ${#targets[@]}; i += jobs)); do
  batch=("${targets[@]:i:jobs}")
  pids=()
  for target in "${batch[@]}"; do run "$target" & pids+=($!); done
  for j in "${!batch[@]}"; do
    if wait "${pids[$j]}"; then status[${batch[$j]}]=0; else status[${batch[$j]}]=1; fi
  done
done

passed=0 failed=0
for target in "${targets[@]}"; do
  log="$build/logs/$target.log"
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
  if [ "${status[$target]}" -eq 0 ]; then
    passed=$((passed + 1))
    echo "fuzz-$target: ${runs:-0} inputs in ${seconds}s, no crash"
  else
    failed=$((failed + 1))
    echo "fuzz-$target: FAILED after ${runs:-?} inputs; the input is in $build/crashes/"
    tail -n 40 "$log"
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
