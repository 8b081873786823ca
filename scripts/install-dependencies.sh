#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when any are missing.
# Every file in scripts/debian-packages/ lists packages, one a line.
#
#   install-dependencies.sh                   everything: both programs, their tests and packages,
#                                             and deb-src entries for the Windows libraries' sources
#   install-dependencies.sh --linux-program   only what building the Linux program needs
#                                             (build.txt and converter.txt), no source entries
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

package_lists=("$here"/debian-packages/*.txt)
everything=yes
if [ "${1:-}" = --linux-program ]; then
    package_lists=("$here/debian-packages/build.txt" "$here/debian-packages/converter.txt")
    everything=no
elif [ $# -ne 0 ]; then
    echo "usage: $0 [--linux-program]" >&2
    exit 2
fi

mapfile -t wanted < <(cat "${package_lists[@]}" | sed 's/#.*//; s/[[:space:]]//g' | grep -v '^$' | sort -u)

missing=()
for package in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = "installed" ] || missing+=("$package")
done

# The Windows libraries are built from Debian's own source packages: apt needs deb-src entries
# beside the deb entries of Debian's repositories, in whichever format the machine has them.
# This script keeps its own file of the missing ones (debian_source_entries.py).
source_list=/etc/apt/sources.list.d/cantaplex-deb-src.sources
python=/usr/bin/python3
apt_sources=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && apt_sources+=("$file")
done
source_entries() {
    "$python" "$here/debian_source_entries.py" "$@" --lists /var/lib/apt/lists --output "$source_list" \
        "${apt_sources[@]}"
}
source_list_state() {
    sha256sum "$source_list" 2>/dev/null || echo absent
}

sources_up_to_date=yes
if [ $everything = yes ] && ! { [ -x "$python" ] && source_entries --check 2>/dev/null; }; then
    sources_up_to_date=no
fi

if [ ${#missing[@]} -eq 0 ] && [ $sources_up_to_date = yes ]; then
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages (${missing[*]:-none}) or source entries: run this as root (or with sudo)." >&2
    exit 1
fi
initial="$(source_list_state)"
if [ $everything = yes ]; then
    # Made again before apt reads it, from the lists apt has now: a file left empty or broken
    # by an older version of this script would stop apt-get update. Made after the update too,
    # as that may bring the lists that tell Debian's repositories, and python3.
    if ! [ -x "$python" ] || ! source_entries 2>/dev/null; then
        rm -f "$source_list"
    fi
fi
# A mirror of binary packages only (as apt-mirror and debmirror make by default) keeps Debian's
# Release file but serves no Sources: apt-get update then fails on this script's entries alone.
# They are removed so that the machine's own updates keep working, and the run fails, saying why.
sources_served=yes
update() {
    local status=0
    apt-get update -q || status=$?
    if [ $status -ne 0 ] && [ -f "$source_list" ]; then
        rm -f "$source_list"
        if apt-get update -q; then
            echo "apt-get update failed with the deb-src entries of Debian's repositories and works" \
                "without them: these repositories serve no sources (a mirror of binary packages only?)." \
                "Removed $source_list; the Windows libraries cannot be built from Debian's sources here." >&2
            sources_served=no
            return 0
        fi
    fi
    return $status
}
export DEBIAN_FRONTEND=noninteractive
update
if [ ${#missing[@]} -ne 0 ]; then
    echo "Installing missing Debian packages: ${missing[*]}"
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
if [ $sources_served = no ]; then
    exit 1
fi
if [ $everything = yes ]; then
    read_by_update="$(source_list_state)"
    status=0
    source_entries || status=$?
    if [ $status -eq 2 ]; then
        echo "apt-get source needs a deb entry of Debian's repositories in /etc/apt/sources.list or" \
            "/etc/apt/sources.list.d/ (to add its deb-src entry): none found." >&2
        exit 1
    elif [ $status -ne 0 ]; then
        exit $status
    fi
    if [ "$(source_list_state)" != "$initial" ]; then
        echo "Updated the deb-src entries of Debian's repositories: $source_list"
    fi
    if [ "$(source_list_state)" != "$read_by_update" ]; then
        update
        if [ $sources_served = no ]; then
            exit 1
        fi
    fi
fi
