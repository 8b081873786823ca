#!/usr/bin/env bash
# Builds the packages users install into dist/: the Windows program as a portable zip
# (Cantaplex-<version>-win64.zip) and as an installer (Cantaplex-<version>-win64-setup.exe),
# and the Linux program as a Debian package (cantaplex_<version>_amd64.deb).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

"$root/scripts/build-windows.sh"

version="$(head -n 1 "$root/VERSION")"
mkdir -p "$root/dist"
for package in "Cantaplex-$version-win64.zip" "Cantaplex-$version-win64-setup.exe"; do
    cp "$root/build-windows/packages/$package" "$root/dist/"
    echo "dist/$package"
done

# cpack installs the build into a staging folder and packs it. It would build what is out
# of date with a single job first, so the build (all jobs) comes before it; the umask keeps
# the package's folders at 0755.
"$root/scripts/build.sh"
deb="cantaplex_${version}_$(dpkg --print-architecture).deb"
(umask 022 && cpack --config "$root/build/CPackConfig.cmake" -B "$root/build/packages" >/dev/null)
cp "$root/build/packages/$deb" "$root/dist/"
echo "dist/$deb"
