#!/usr/bin/env bash
# Builds everything and runs every test. Tests that need a display get a virtual one;
# the end-to-end tests start X servers of their own. Extra arguments go to ctest
# (for instance -R unit to run one test).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

"$root/scripts/build.sh"

cd "$root/build"
xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" \
    ctest --output-on-failure --parallel "$(nproc)" "$@"
