#!/usr/bin/env bash
# Builds Korvane and starts it from its program folder on the current display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${DISPLAY:-}" ]; then
  echo "run.sh: no X11 display (DISPLAY is not set): Korvane needs an X11 session, or XWayland." >&2
  exit 1
fi
# The program folder only: the tests, benchmarks and fuzz targets are
# built by scripts/test.sh.
"$root/scripts/build.sh" release program
exec "$root/build/release/Korvane/korvane"
