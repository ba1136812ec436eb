#!/usr/bin/env bash
# scripts/run and scripts/test in fresh clones of the repository's HEAD, in
# both orders: neither script may undo what the other set up, and the test
# command must run tests. Uncommitted work is not in a clone.
# Usage: scripts_in_clone.sh SOURCE_DIR   (exit 77: skipped)
set -euo pipefail
src=$1

# The inner test command must not start this test again.
if [ -n "${VANTSNMP_IN_CLONE_TEST:-}" ]; then
  echo "skipped: already inside a clone test"
  exit 77
fi
if ! git -C "$src" rev-parse --verify -q HEAD >/dev/null; then
  echo "skipped: $src is not a git checkout with a commit"
  exit 77
fi

export VANTSNMP_IN_CLONE_TEST=1
export VANTSNMP_NO_INSTALL=1          # a test installs nothing
export VANTSNMP_TEST_LABELS=frame     # a small, quick part of the suite
export VANTSNMP_JOBS=${VANTSNMP_CLONE_JOBS:-3}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# step CLONE NAME: runs scripts/NAME in CLONE and checks what it printed.
step() {
  local dir=$1 name=$2 log=$1.$2.log
  if ! (cd "$dir" && "scripts/$name") >"$log" 2>&1; then
    echo "scripts/$name failed in $dir" >&2
    return 1
  fi
  if [ "$name" = test ]; then
    if grep -q 'No tests were found' "$log" ||
       ! grep -Eq 'tests passed, 0 tests failed out of [1-9][0-9]*' "$log"; then
      echo "scripts/test in $dir ran no tests" >&2
      return 1
    fi
  fi
}

order() {
  local dir=$tmp/$1 first=$2 second=$3
  git clone -q "$src" "$dir"
  step "$dir" "$first" && step "$dir" "$second"
}

# The two orders share nothing, so they run side by side.
order run-then-test run test >"$tmp/a.out" 2>&1 &
a=$!
order test-then-run test run >"$tmp/b.out" 2>&1 &
b=$!
status=0
wait "$a" || status=1
wait "$b" || status=1

for log in "$tmp"/*.out "$tmp"/*.log; do
  [ -s "$log" ] || continue
  if [ "$status" != 0 ]; then
    echo "==== ${log#$tmp/}"
    tail -n 40 "$log"
  fi
done
for dir in run-then-test test-then-run; do
  grep -Eh 'tests passed, 0 tests failed' "$tmp/$dir.test.log" 2>/dev/null |
    sed "s/^/$dir: /" || true
done
exit "$status"
