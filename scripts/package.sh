#!/usr/bin/env bash
# Builds the packages users install into dist/: the Windows program as a portable zip
# (Cantaplex-<version>-win64.zip) and as an installer (Cantaplex-<version>-win64-setup.exe).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

"$root/scripts/build-windows.sh"

version="$(head -n 1 "$root/VERSION")"
mkdir -p "$root/dist"
for package in "Cantaplex-$version-win64.zip" "Cantaplex-$version-win64-setup.exe"; do
    cp "$root/build-windows/packages/$package" "$root/dist/"
    echo "dist/$package"
done
