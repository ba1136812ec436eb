#!/usr/bin/env bash
# .ci/run refuses to start when one of its stage scripts is missing or has
# lost its run bit, before any stage runs: a stage that cannot run must
# fail CI, not be skipped.
# Usage: ci_stages.sh SOURCE_DIR
set -euo pipefail
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

stages=$(sed -n 's/^stages="\(.*\)"$/\1/p' "$src/.ci/run")
if [ -z "$stages" ]; then
  echo ".ci/run names no stages" >&2
  exit 1
fi

# A copy of .ci/run beside stub stages that only leave a mark when run.
fixture() {
  rm -rf "$tmp/tree"
  mkdir -p "$tmp/tree/.ci" "$tmp/tree/scripts"
  cp "$src/.ci/run" "$tmp/tree/.ci/run"
  for step in $stages; do
    printf '#!/bin/sh\necho ran >> "%s/ran"\n' "$tmp" >"$tmp/tree/$step"
    chmod +x "$tmp/tree/$step"
  done
  rm -f "$tmp/ran"
}

failed=0
for step in $stages; do
  for fault in missing not-executable; do
    fixture
    if [ "$fault" = missing ]; then
      rm "$tmp/tree/$step"
    else
      chmod -x "$tmp/tree/$step"
    fi
    if "$tmp/tree/.ci/run" >"$tmp/log" 2>&1; then
      echo "$step $fault: .ci/run succeeded" >&2
      failed=1
    elif ! grep -q "$step" "$tmp/log"; then
      echo "$step $fault: .ci/run did not name the stage:" >&2
      cat "$tmp/log" >&2
      failed=1
    fi
    if [ -e "$tmp/ran" ]; then
      echo "$step $fault: a stage ran before the check" >&2
      failed=1
    fi
  done
done
exit $failed
