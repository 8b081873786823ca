#!/usr/bin/env bash
# Configures and builds the program, its converter and its tests into build/.
#
#   build.sh [--linux-program] [CMake arguments]
#
# It first installs the Debian packages that are missing: all that the tests and the Windows
# program need too, or with --linux-program only what this build needs (run.sh). Further
# arguments go to CMake's configure step (for instance -DCANTAPLEX_WINDOWS_BUILD=...).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

dependencies=()
if [ "${1:-}" = --linux-program ]; then
    dependencies=(--linux-program)
    shift
fi
"$root/scripts/install-dependencies.sh" "${dependencies[@]}"

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@"
cmake --build "$root/build" --parallel "$(nproc)"
