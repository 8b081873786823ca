#!/usr/bin/env bash
# Cross-compiles the Windows program (and what its tests need) into build-windows/:
# first the static libraries from Debian's source packages (once per version), then
# the program and its converter with mingw-w64, then the zip and the installer. The
# program is build-windows/Cantaplex_artefacts/Release/Cantaplex.exe, the packages are in
# build-windows/packages/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-windows"

"$root/scripts/install-dependencies.sh"
"$root/scripts/windows-libraries/build.sh" "$build/libraries"

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Debian's JUCE is found in the host's library folder, which a cross build does not search.
juce_dir="$(dirname "$(dpkg -L juce-modules-source | grep '/JUCEConfig\.cmake$' | head -n 1)")"

cmake -S "$root" -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCANTAPLEX_WINDOWS_PREFIX="$build/libraries/prefix" \
    -DJUCE_DIR="$juce_dir" \
    -DCMAKE_BUILD_TYPE=Release "${launcher[@]}"
cmake --build "$build" --parallel "$(nproc)"
cmake --build "$build" --target windows_packages
