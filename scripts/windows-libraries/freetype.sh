# FreeType: MuPDF draws every glyph with it. Fonts come from the PDF (or MuPDF's
# built-in ones), never compressed on disk, so none of the optional libraries are needed.
source_package=freetype

build_library() {
    cmake_static -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
        -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}
