#!/usr/bin/env bash
# Builds Korvane and runs every test. With --sanitize, the unit tests run
# under AddressSanitizer and UndefinedBehaviorSanitizer instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# A private runtime folder where the caller has none, removed at the end;
# each test program makes its own besides (tests/support/OwnTemporaryFolder.h).
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d -t kv-runtime-XXXXXX)
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi
export XDG_RUNTIME_DIR
if [ "${1:-}" = "--sanitize" ]; then
  "$root/scripts/build.sh" asan
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/ubsan.supp
  ctest --test-dir "$root/build/asan" -L unit --output-on-failure -j "$(nproc)"
else
  "$root/scripts/build.sh" release
  ctest --test-dir "$root/build/release" -LE bench --output-on-failure -j "$(nproc)"
fi
