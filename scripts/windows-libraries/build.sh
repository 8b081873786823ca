#!/usr/bin/env bash
# Builds the static Windows libraries that the Windows programs link into one prefix,
# from Debian's own source packages. Each library is built once per source version and
# recipe (a stamp in the prefix named by both), so an ordinary rebuild reuses them and a
# changed recipe builds its library again.
#
#   build.sh <work folder>        builds what is missing; prints nothing else when all are there
#
# One recipe a library, in this folder (<name>.sh): it sets `source_package` and defines
# `build_library`, which runs in the unpacked source with $prefix, $jobs and the
# cross-compilers' names in the environment; files it uses from this folder are named
# <name>-*. The list below is the build order.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mkdir -p "$1" && cd "$1" && pwd)"
libraries=(libpng libjpeg-turbo freetype harfbuzz openjpeg2 jbig2dec libdeflate mupdf)

export prefix="$work/prefix"
export jobs="$(nproc)"
export host=x86_64-w64-mingw32
export CC="$host-gcc-posix" CXX="$host-g++-posix" AR="$host-ar" RANLIB="$host-ranlib"
export toolchain="$here/../../cmake/mingw-w64-x86_64.cmake"
mkdir -p "$prefix/include" "$prefix/lib" "$work/sources"
# One build at a time in a work folder: a second one would unpack the same sources anew
# under the first one's compiler (the program's build and the converter's share it).
exec 9>"$work/.lock"
flock 9

# The versions of a source package that apt knows, newest first.
source_versions() {
    apt-cache showsrc --only-source "$1" 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -Vr
}

# The common CMake invocation of a recipe: a static release build installed into the prefix.
cmake_static() {
    cmake -S . -B cross-build -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCANTAPLEX_WINDOWS_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
    cmake --build cross-build --parallel "$jobs" >/dev/null
    cmake --install cross-build >/dev/null
}
export -f cmake_static

# What a library's build follows besides its source: its recipe, the recipe's own files and
# the common CMake invocation, as a short hash for its stamp.
recipe_hash() {
    {
        cat "$here/$1.sh"
        find "$here" -maxdepth 1 -name "$1-*" -type f | sort | xargs -r cat
        declare -f cmake_static
    } | sha256sum | cut -c 1-12
}

for library in "${libraries[@]}"; do
    (
        # shellcheck source=/dev/null
        source "$here/$library.sh"
        recipe="$(recipe_hash "$library")"
        mapfile -t versions < <(source_versions "$source_package")
        if [ ${#versions[@]} -eq 0 ]; then
            echo "No source package '$source_package': run scripts/install-dependencies.sh as root first." >&2
            exit 1
        fi
        for version in "${versions[@]}"; do
            [ -e "$prefix/stamps/$library-$version-$recipe" ] && exit 0
        done

        # The newest version that can be fetched (a mirror may lack the newest sources).
        fetch="$work/sources/fetch-$library"
        fetched=""
        for version in "${versions[@]}"; do
            rm -rf "$fetch" && mkdir -p "$fetch"
            if (cd "$fetch" && apt-get source -qq "$source_package=$version" >/dev/null 2>&1); then
                fetched="$version"
                break
            fi
        done
        if [ -z "$fetched" ]; then
            echo "apt-get source $source_package failed for every version (${versions[*]})" >&2
            exit 1
        fi
        version="$fetched"
        echo "Building $library $version for Windows"
        started=$SECONDS
        # make cannot take the colon of an epoch in a path
        unpacked="$work/sources/$library-${version//:/_}"
        rm -rf "$unpacked"
        mv "$(find "$fetch" -mindepth 1 -maxdepth 1 -type d | head -n 1)" "$unpacked"
        rm -rf "$fetch"

        cd "$unpacked"
        build_library
        # Its copyright and licence notices travel with the programs it is built into.
        install -D -m 644 debian/copyright "$prefix/share/licences/$library.txt"
        mkdir -p "$prefix/stamps"
        rm -f "$prefix/stamps/$library-"*
        touch "$prefix/stamps/$library-$version-$recipe"
        echo "  $library built in $((SECONDS - started)) s"
    )
done
