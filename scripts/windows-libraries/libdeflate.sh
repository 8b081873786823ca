# libdeflate: pdftopng's PNG writer compresses with it.
source_package=libdeflate

build_library() {
    # For a mingw target its Makefile names the static library libdeflatestatic.lib.
    make -j "$jobs" CC="$CC" AR="$AR" libdeflatestatic.lib >/dev/null
    install -m 644 libdeflatestatic.lib "$prefix/lib/libdeflate.a"
    install -m 644 libdeflate.h "$prefix/include/"
}
