#!/usr/bin/env bash
# Builds Korvane and starts it from its program folder on the current display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" release
exec "$root/build/release/Korvane/korvane"
