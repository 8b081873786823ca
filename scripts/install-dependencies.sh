#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when any are missing.
# Every file in scripts/debian-packages/ lists packages, one a line.
set -euo pipefail
cd "$(dirname "$0")"

mapfile -t wanted < <(cat debian-packages/*.txt | sed 's/#.*//; s/[[:space:]]//g' | grep -v '^$' | sort -u)

missing=()
for package in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = "installed" ] || missing+=("$package")
done

# The Windows libraries are built from Debian's own source packages: apt needs a deb-src
# entry for the same release and repositories as the deb entries it already has.
source_list=/etc/apt/sources.list.d/cantaplex-deb-src.sources
needs_sources=no
if ! grep -qs '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources \
    && ! grep -qs '^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list; then
    needs_sources=yes
fi

if [ ${#missing[@]} -eq 0 ] && [ $needs_sources = no ]; then
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages (${missing[*]:-none}) or source entries: run this as root (or with sudo)." >&2
    exit 1
fi
if [ $needs_sources = yes ]; then
    echo "Adding deb-src entries beside the deb entries of Debian's repositories"
    sed -n '/^Types:/,/^$/p' /etc/apt/sources.list.d/debian.sources | grep -v '^#' \
        | sed 's/^Types:.*/Types: deb-src/' > "$source_list"
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
if [ ${#missing[@]} -ne 0 ]; then
    echo "Installing missing Debian packages: ${missing[*]}"
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
