#!/usr/bin/env bash
# Runs the converter's fuzz target for a given number of seconds, at low priority and in
# one job, and prints its speed, the coverage it reached and what it found.
#
#   pdftopng/fuzz/run_fuzzer.sh SECONDS [BUILD-FOLDER]
#
# The build folder (build/pdftopng-fuzz by default) keeps the target, its seeds, the
# corpus it grows (corpus/, which the next run starts from) and its findings
# (findings/: crash-*, leak-*, timeout-*, oom-*, each an input that shows one; slow-unit-*
# are only the slowest by the wall time).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
seconds="${1:?usage: $0 SECONDS [BUILD-FOLDER]}"
build="${2:-$root/build/pdftopng-fuzz}"

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CXX=clang++-16 cmake -S "$root/pdftopng" -B "$build" -DPDFTOPNG_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "${launcher[@]}" >/dev/null
nice -n 19 cmake --build "$build" --parallel 2 --target pdftopng_fuzz_target

mkdir -p "$build/corpus" "$build/findings"
rm -rf "$build/seeds"
/usr/bin/python3 "$here/make_seeds.py" "$build/seeds"

# A hang is an input that takes more than 10 s of processor time (the target checks it:
# the wall time grows with the machine's load; libFuzzer's own limit is the last resort).
# Memory past 2 GB, in all or in one allocation, is a finding too. Inputs stay below
# 128 KB, the largest seeds' size.
# The target runs confined as the converter does, so it can start no symbolizer:
# reports give each frame's module and offset (the README says how to read them),
# and libFuzzer does not name the new functions it reaches.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}symbolize=0"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}symbolize=0"
log="$build/fuzz-$(date +%Y%m%d-%H%M%S).log"
status=0
nice -n 19 "$build/fuzz/pdftopng_fuzz_target" "$build/corpus" "$build/seeds" \
    -dict="$here/pdf.dict" -max_len=131072 -timeout=300 -rss_limit_mb=2048 -malloc_limit_mb=2048 \
    -max_total_time="$seconds" -print_final_stats=1 -print_funcs=0 \
    -artifact_prefix="$build/findings/" >"$log" 2>&1 || status=$?

# What libFuzzer printed last: executions per second, coverage (edges) and features.
grep -E '^#[0-9]+' "$log" | tail -n 1 || true
grep -E '^stat::' "$log" || true
echo "log: $log"
echo "corpus: $(find "$build/corpus" -type f | wc -l) inputs in $build/corpus"
# libFuzzer also keeps its slowest inputs by the wall time (slow-unit-*), which on a busy
# machine is mostly waiting; the target itself stops on a hang.
findings=$(find "$build/findings" -type f -newer "$build/seeds" ! -name 'slow-unit-*' | sort)
if [ -n "$findings" ]; then
    echo "findings:"
    echo "$findings"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error:|pdftopng fuzz target:)' "$log" || true
    exit 1
fi
echo "no findings (libFuzzer's status: $status)"
exit "$status"
