#!/usr/bin/env bash
# Builds Korvane and starts it from its program folder on the current display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${DISPLAY:-}" ]; then
  echo "run.sh: no X11 display (DISPLAY is not set): Korvane needs an X11 session, or XWayland." >&2
  exit 1
fi
"$root/scripts/build.sh" release
exec "$root/build/release/Korvane/korvane"
