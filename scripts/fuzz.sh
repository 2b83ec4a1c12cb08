#!/usr/bin/env bash
# Fuzzes every reader of stored or outside data.
#
#   scripts/fuzz.sh [SECONDS]   builds the libFuzzer targets with clang and
#                               the sanitizers (build/fuzz/) and runs each
#                               for SECONDS (default 60), starting from its
#                               seed corpus in tests/fuzz/corpus/<target>/;
#                               a failing input is saved in
#                               build/fuzz/artifacts/<target>/ — keep it in
#                               tests/fuzz/reproducers/<target>/ once fixed.
#   scripts/fuzz.sh --replay    replays the seed corpus and every kept
#                               reproducer through each target in the
#                               sanitizer build (what CI runs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# A private runtime folder where the caller has none, removed at the end.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d -t kv-runtime-XXXXXX)
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi
export XDG_RUNTIME_DIR
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/ubsan.supp
export QT_QPA_PLATFORM=offscreen

if [ "${1:-}" = "--replay" ]; then
  "$root/scripts/build.sh" asan
  ctest --test-dir "$root/build/asan" -L fuzz --output-on-failure -j "$(nproc)"
  exit 0
fi

seconds=${1:-60}
case "$seconds" in
  '' | *[!0-9]*) echo "usage: fuzz.sh [SECONDS] | --replay" >&2; exit 2 ;;
esac

"$root/scripts/deps.sh"
# clang and its runtime libraries, libFuzzer among them.
fuzz_packages=(clang libclang-rt-dev)
missing=()
for p in "${fuzz_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build=$root/build/fuzz
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKV_FUZZ=ON -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)"

failed=()
for target in "$build"/tests/fuzz/fuzz_*; do
  name=${target##*/fuzz_}
  work=$build/corpus/$name
  artifacts=$build/artifacts/$name
  mkdir -p "$work" "$artifacts"
  echo "== $name: ${seconds}s"
  # New inputs go to the work corpus; the seeds and reproducers are read
  # only. libFuzzer stops at once on a corpus folder that does not exist,
  # and a target need not have kept reproducers yet: pass only the folders
  # that stand.
  inputs=("$work")
  for kept in "$root/tests/fuzz/corpus/$name" "$root/tests/fuzz/reproducers/$name"; do
    [ -d "$kept" ] && inputs+=("$kept")
  done
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "${inputs[@]}" >"$build/$name.log" 2>&1; then
    failed+=("$name")
    tail -n 30 "$build/$name.log"
  else
    grep -E "stat::number_of_executed_units|cov:" "$build/$name.log" | tail -n 2
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: failing inputs for: ${failed[*]} (see $build/artifacts/)" >&2
  exit 1
fi
echo "fuzz.sh: every target ran ${seconds}s without a failure"
