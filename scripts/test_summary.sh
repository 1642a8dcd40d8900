#!/usr/bin/env bash
# The end of a test run, read from the JUnit files ctest wrote, one a build (<build>.xml):
# every failed test with its build, every skip that the list of expected skips does not
# allow, every build that ran no test, then one line that counts the tests of all builds.
# Fails when any of those is there: a skipped test did not test anything.
#   test_summary.sh <results folder> <expected skips file> <build>...
set -uo pipefail
results=${1:?usage: test_summary.sh <results folder> <expected skips file> <build>...}
expected_skips=${2:?usage: test_summary.sh <results folder> <expected skips file> <build>...}
shift 2
builds=("$@")
status=0

# The name of each test case with the given status, one a line, as the test names it.
cases_with_status() {  # <xml> <status pattern>
    { grep -o "<testcase name=\"[^\"]*\"[^>]*status=\"$2\"" "$1" || true; } |
        sed -e 's/<testcase name="\([^"]*\)".*/\1/' \
            -e 's/&lt;/</g; s/&gt;/>/g; s/&quot;/"/g; s/&apos;/'"'"'/g; s/&amp;/\&/g'
}

counts=""
for build in "${builds[@]}"; do
    xml=$results/$build.xml
    if ! grep -q '<testcase ' "$xml" 2> /dev/null; then
        echo "$build: no test ran"
        status=1
        continue
    fi
    failed=$(cases_with_status "$xml" fail)
    skipped=$(cases_with_status "$xml" '\(notrun\|disabled\)')
    unexpected=$(awk -v list="$expected_skips" 'FILENAME == list { if (!/^#/ && NF) allowed[$1]; next }
                                                NF && !($0 in allowed)' "$expected_skips" - <<< "$skipped")
    [ -n "$failed" ] && sed "s|^|FAILED $build: |" <<< "$failed" && status=1
    [ -n "$unexpected" ] && sed "s|^|SKIPPED $build (not in $expected_skips): |" <<< "$unexpected" && status=1
    counts+="$(grep -c '<testcase .*status="run"' "$xml") $(grep -c . <<< "$failed") $(grep -c . <<< "$skipped")"
    counts+=" $(grep -c . <<< "$unexpected")"$'\n'
done
awk -v builds="${#builds[@]}" -v list="$expected_skips" '
    NF { passed += $1; failed += $2; skipped += $3; unexpected += $4 }
    END {
        printf "All %d builds: %d tests ran, %d passed, %d failed; %d skipped", builds, passed + failed, passed, failed, skipped
        if (unexpected) printf ", %d of them not in %s\n", unexpected, list
        else printf " (as %s allows)\n", list
    }' <<< "$counts"
exit $status
