# FreeType: MuPDF draws every glyph with it. Its gzip support takes Debian's mingw zlib
# (without it FreeType compiles in a zlib copy of its own, whose symbols collide with
# zlib's in the program); the other optional libraries are left out.
source_package=freetype

build_library() {
    cmake_static -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
        -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}
