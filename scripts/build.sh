#!/usr/bin/env bash
# Configures and builds Korvane into build/<kind>/ (kind: release or asan):
# everything, or only the targets named after the kind ("program" is the
# program folder alone). The program folder lands in build/<kind>/Korvane/,
# the debug information of its program and libraries in build/<kind>/debug/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
shift || true
targets=()
for t in "$@"; do targets+=(--target "$t"); done
"$root/scripts/deps.sh"
case "$kind" in
  release) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan) flags=(-DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_BUILD_BENCHMARKS=OFF) ;;
  *) echo "usage: build.sh [release|asan] [TARGET...]" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$root/build/$kind" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$root/build/$kind" --parallel "$(nproc)" "${targets[@]}"
