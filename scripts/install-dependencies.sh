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

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing missing Debian packages: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
    echo "Run this as root (or with sudo) to install them." >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
