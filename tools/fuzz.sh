#!/usr/bin/env bash
# Fuzzing: builds the libFuzzer targets (clang, ASan + UBSan) in build-fuzz and runs one of them,
# or each in turn, for a number of seconds.
#
#   tools/fuzz.sh entries 3600          # one target an hour: entries, settings or expressions
#   tools/fuzz.sh all 60                # each target a minute (what CI runs)
#   tools/fuzz.sh settings 0 -runs=10000000   # more libFuzzer flags after the seconds; 0: no time limit
#
# The run first replays tests/fuzz/regressions/<target>/ (inputs that once failed), then fuzzes
# from the seeds in tests/fuzz/corpus/<target>/ plus what earlier runs found (build-fuzz/corpus/).
# A finding (crash, sanitizer report, broken reply contract, a call over ZR2_FUZZ_TIMEOUT seconds,
# default 2) stops the run with a non-zero status; the input is kept in build-fuzz/findings/ and
# printed. Repeat it with: build-fuzz/tests/fuzz/fuzz_<target> <file>
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: tools/fuzz.sh entries|settings|expressions|all SECONDS [libFuzzer flags]" >&2; exit 2; }
[ $# -ge 2 ] || usage
which=$1 seconds=$2
shift 2
case $which in
  all) targets=(entries settings expressions) ;;
  entries | settings | expressions) targets=("$which") ;;
  *) usage ;;
esac
[[ $seconds =~ ^[0-9]+$ ]] || usage

build=${ZR2_FUZZ_BUILD:-build-fuzz}
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZR2_FUZZ=ON >/dev/null
fi
cmake --build "$build" -j2 --target "${targets[@]/#/fuzz_}" >/dev/null

status=0
for target in "${targets[@]}"; do
  program=$build/tests/fuzz/fuzz_$target
  findings=$build/findings
  mkdir -p "$build/corpus/$target" "$findings"
  echo "== fuzz $target: ${seconds}s"
  regressions=(tests/fuzz/regressions/"$target"/*)
  if [ -e "${regressions[0]}" ] && ! "$program" "${regressions[@]}" >"$findings/$target-regressions.log" 2>&1; then
    cat "$findings/$target-regressions.log"
    echo "== fuzz $target: an input of tests/fuzz/regressions/$target fails again" >&2
    status=1
    continue
  fi
  log=$findings/$target.log
  if "$program" -max_total_time="$seconds" -timeout="${ZR2_FUZZ_TIMEOUT:-2}" -dict="tests/fuzz/$target.dict" \
      -artifact_prefix="$findings/$target-" -print_final_stats=1 "$@" \
      "$build/corpus/$target" "tests/fuzz/corpus/$target" >"$log" 2>&1; then
    grep -E "^(#[0-9]+\s+DONE|stat::number_of_executed_units|stat::peak_rss_mb)" "$log" || true
  else
    # The finding: what the target or the sanitizer said, and the saved input.
    grep -vE "^#[0-9]+\s+(NEW|REDUCE|pulse|RELOAD)|^\s+NEW_FUNC|^\".*\" # Uses" "$log" | tail -60
    saved=$(grep -o "Test unit written to .*" "$log" | sed 's/Test unit written to //' || true)
    if [ -n "$saved" ]; then
      echo "== fuzz $target: FINDING saved in $saved; repeat with: $program $saved" >&2
    else
      echo "== fuzz $target: stopped before its time (see $log)" >&2
    fi
    status=1
  fi
done
exit $status
