#!/usr/bin/env bash
# `make demo` from a checkout that other users cannot reach (a home of mode 0700, mktemp -d):
# the demo, with the files it reads, copied into such a folder, runs to its end, and as root
# its desktop user (nobody) reaches pkexec both with a program only root may change, which
# pkexec runs itself, and with one of the user's own, which is staged first.
#   demo_in_private_checkout.sh SOURCE_DIR PROGRAM
set -euo pipefail
source_dir=$1 program=$2

private=$(mktemp -d)
trap 'rm -rf "$private"' EXIT
checkout="$private/checkout"
mkdir -p "$checkout/scripts" "$checkout/tests/support" "$checkout/build"
cp "$source_dir/scripts/demo" "$checkout/scripts/"
cp "$source_dir/tests/support/lutris_schema.sql" "$checkout/tests/support/"
cp "$program" "$checkout/build/tarnwick-storage"

status=0
output=$(bash "$checkout/scripts/demo" "$checkout/build/tarnwick-storage" 2>&1) || status=$?
if ((status != 0)); then
  printf '%s\n' "$output"
  echo "FAIL: the demo ended with exit status $status" >&2
  exit 1
fi

failures=0
expect_line() {
  grep -Eq "$1" <<<"$output" || {
    echo "FAIL: no line of the demo's output matches: $1" >&2
    failures=$((failures + 1))
  }
}
if [[ $(id -u) -eq 0 ]]; then
  expect_line '^pkexec /tmp/tarnwick-demo-user\.[^ ]+/bin/tarnwick-storage volumes install-mount$'
  staged='[^ ]+/\.config/tarnwick-helper/tarnwick-storage'
  expect_line "^pkexec /usr/bin/env DISPLAY=:0 $staged volumes install-mount\$"
fi
((failures == 0)) || printf '%s\n' "$output"
exit $((failures > 0))
