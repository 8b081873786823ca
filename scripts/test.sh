#!/usr/bin/env bash
# Builds everything (the Linux program and the Windows program) and runs every test.
# Tests that need a display get a virtual one; the end-to-end tests start X servers of
# their own, and the Windows program's tests run it under Wine. Extra arguments go to
# ctest (for instance -R unit to run one test, -L windows for the Windows tests).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

"$root/scripts/build-windows.sh"
"$root/scripts/build.sh" -DCANTAPLEX_WINDOWS_BUILD="$root/build-windows"

cd "$root/build"
xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" \
    ctest --output-on-failure --parallel "$(nproc)" "$@"
