#!/usr/bin/env bash
# Builds Cantaplex and starts it. It installs only the Debian packages the Linux program's
# build needs: not the Windows tool chain, Wine, the packaging tools nor any source package.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

"$root/scripts/build.sh" --linux-program
exec "$root/build/Cantaplex_artefacts/RelWithDebInfo/Cantaplex" "$@"
