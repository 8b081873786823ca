# HarfBuzz with FreeType support: MuPDF's font code includes hb-ft.h.
# Text shaping only; the subsetter and the tools are left out.
source_package=harfbuzz

build_library() {
    cmake_static -DHB_HAVE_FREETYPE=ON -DHB_BUILD_SUBSET=OFF -DHB_BUILD_UTILS=OFF \
        -DHB_HAVE_GLIB=OFF -DHB_HAVE_GOBJECT=OFF -DHB_HAVE_ICU=OFF -DHB_HAVE_INTROSPECTION=OFF
}
