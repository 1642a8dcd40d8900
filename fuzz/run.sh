#!/usr/bin/env bash
# Runs fuzz targets of a fuzz build (see CMakeLists.txt here) from their corpus.
# Usage: fuzz/run.sh BUILD_DIR SECONDS [TARGET ...]   (all targets when none is named)
# Each target runs SECONDS from three folders: BUILD_DIR/fuzz/work/TARGET (new inputs go
# there), the committed fuzz/corpus/TARGET, and the seeds made from the Data folder. A
# finding is written to fuzz/corpus/TARGET/ as a regression case and fails the run.
# FUZZ_JOBS=N runs N processes per target (libFuzzer's -fork) for long runs.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd) || exit 2
seconds=$2
shift 2
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(command console keys roster bitmap font sound wave demo net netgame)

export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_may_return_null=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/../tests/lsan.supp}

status=0
for target in "${targets[@]}"; do
    binary=$build/fuzz/fuzz_$target
    corpus=$here/corpus/$target
    work=$build/fuzz/work/$target
    seeds=$build/fuzz/seeds/$target
    mkdir -p "$corpus" "$work" "$seeds"
    options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=512
             -artifact_prefix="$corpus/" -print_final_stats=1)
    # A console input is a stream of events, each one redrawing the whole prompt.
    [ "$target" = console ] && options+=(-max_len=1024)
    [ -n "${FUZZ_JOBS:-}" ] && options+=(-fork="$FUZZ_JOBS")
    log=$build/fuzz/$target.log
    "$binary" "${options[@]}" "$work" "$corpus" "$seeds" > "$log" 2>&1
    result=$?
    # The final statistics of a single process, or the last progress line of a fork run.
    runs=$(awk '/stat::number_of_executed_units/ { n += $2; stat = 1 }
                /^#[0-9]+:/ { sub(/^#/, "", $1); last = $1 + 0 }
                END { print stat ? n : last }' "$log")
    if [ $result -eq 0 ]; then
        echo "fuzz $target: ${runs:-?} inputs in ${seconds} s, no finding"
    else
        echo "fuzz $target: FINDING (exit $result); input kept in $corpus/, log $log"
        grep -m 20 -E 'ERROR|FUZZ FINDING|SUMMARY|runtime error|Test unit written' "$log"
        status=1
    fi
done
exit $status
