#!/usr/bin/env bash
# The end of a test run (scripts/test_summary.sh) over JUnit files made here as ctest
# writes them: the failed tests named with their builds, the skips the list does not
# allow, a build without tests, and the counting line last; the status says whether all passed.
set -uo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
summary=$source_dir/scripts/test_summary.sh
work=$(mktemp -d /tmp/quorvel-summary-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# junit <build> <name:status>...: the build's results as ctest writes them.
junit() {
    local build=$1 entry
    shift
    {
        printf '<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="(empty)"\n\ttests="%d"\n\t>\n' $#
        for entry in "$@"; do
            printf '\t<testcase name="%s" classname="%s" time="0.1" status="%s">\n' "${entry%:*}" "${entry%:*}" "${entry##*:}"
            [ "${entry##*:}" = fail ] && printf '\t\t<failure message="Failed"/>\n'
            printf '\t\t<system-out>[ RUN      ] %s\n&lt;testcase name=&quot;Quoted&quot; status=&quot;fail&quot;&gt;\n</system-out>\n\t</testcase>\n' "${entry%:*}"
        done
        printf '</testsuite>\n'
    } > "$work/results/$build.xml"
}

# check <what> <expected status> <expected output> <build>...
check() {
    local what=$1 expected_status=$2 expected=$3 output status
    shift 3
    output=$("$summary" "$work/results" "$work/skips.txt" "$@")
    status=$?
    [ "$status" -eq "$expected_status" ] || fail "$what: status $status, not $expected_status"
    [ "$output" = "$expected" ] || fail "$what: the output is
$output
not
$expected"
}

printf '# the list\nAllowed.Skip  the reason it cannot run here\n' > "$work/skips.txt"

mkdir -p "$work/results"
junit build-asan "Unit.Passes:run" "Unit.Allowed:run" "Allowed.Skip:notrun"
junit build "Unit.Passes:run" "e2e_game:run"
check "all passed" 0 "All 2 builds: 4 tests ran, 4 passed, 0 failed; 1 skipped (as $work/skips.txt allows)" build-asan build

rm -rf "$work/results" && mkdir -p "$work/results"
junit build-asan "Unit.Passes:run" "Dispatch.Fails:fail" "Odd.Skip:disabled" "Allowed.Skip:notrun"
junit build-win "Unit.Passes:run" "GameInput.Fails:fail"
junit build "Unit.Passes:run" "Dispatch.Fails:fail" "Name.With&amp;Amp:fail"
check "failures, an unlisted skip and a build without tests" 1 "FAILED build-asan: Dispatch.Fails
SKIPPED build-asan (not in $work/skips.txt): Odd.Skip
FAILED build-win: GameInput.Fails
build-fuzz: no test ran
FAILED build: Dispatch.Fails
FAILED build: Name.With&Amp
All 4 builds: 7 tests ran, 3 passed, 4 failed; 2 skipped, 1 of them not in $work/skips.txt" build-asan build-win build-fuzz build

# An empty list allows no skip at all.
: > "$work/skips.txt"
rm -rf "$work/results" && mkdir -p "$work/results"
junit build "Unit.Passes:run" "Allowed.Skip:notrun"
check "an empty list" 1 "SKIPPED build (not in $work/skips.txt): Allowed.Skip
All 1 builds: 1 tests ran, 1 passed, 0 failed; 1 skipped, 1 of them not in $work/skips.txt" build

[ "$failures" -eq 0 ] || exit 1
echo "PASS: the summary names every failed test with its build, then counts"
