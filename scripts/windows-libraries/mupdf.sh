# MuPDF, PDF rendering only: no HTML, EPUB, XPS, SVG, CBZ or image documents, no
# JavaScript, no colour management (Debian's source lacks the lcms2 fork it needs, and
# Debian's own build turns it off too), no fonts beyond the base 14 (TOFU, TOFU_CJK).
# The other libraries come from the prefix, zlib from Debian's mingw package; of MuPDF's
# own third-party library only the text extractor for office formats would be left, so
# that is not built.
source_package=mupdf

# Passed to every compilation (config.h reads the FZ_ENABLE_* switches).
mupdf_features="-DFZ_ENABLE_XPS=0 -DFZ_ENABLE_SVG=0 -DFZ_ENABLE_CBZ=0 -DFZ_ENABLE_IMG=0
    -DFZ_ENABLE_HTML=0 -DFZ_ENABLE_EPUB=0 -DFZ_ENABLE_JS=0 -DFZ_ENABLE_ICC=0
    -DFZ_ENABLE_OCR_OUTPUT=0 -DFZ_ENABLE_DOCX_OUTPUT=0 -DFZ_ENABLE_ODT_OUTPUT=0
    -DTOFU -DTOFU_CJK"

# The base 14 fonts, made from Debian's fonts-urw-base35 the way Debian's own build does
# (debian/replace-fonts.sh): the source package leaves out MuPDF's own. The narrow
# Helvetica is no base font; MuPDF knows the Dingbats font by that name.
make_base_fonts() {
    (
        cd resources/fonts/urw
        mkdir -p input
        local fonts=/usr/share/fonts/type1/urw-base35
        ln -sf "$fonts"/Nimbus{MonoPS,Roman,Sans}-* "$fonts"/StandardSymbolsPS.* input/
        ln -sf "$fonts/D050000L.t1" input/Dingbats.t1
        ln -sf "$fonts/D050000L.afm" input/Dingbats.afm
        PATH="$PATH:/usr/libexec/afdko" bash tocff.sh >/dev/null 2>&1
        mv D050000L.cff Dingbats.cff
    )
    # Built into the library, so their notice travels with it too.
    install -D -m 644 /usr/share/doc/fonts-urw-base35/copyright "$prefix/share/licences/fonts-urw-base35.txt"
}

build_library() {
    make_base_fonts
    # xml.c includes gumbo.h even without HTML; gumbo's only user is the HTML parser.
    patch -p1 -s < "$here/mupdf-without-html-parser.patch"
    make -j "$jobs" OS=mingw64-cross build=release OUT=build/windows \
        CC="$CC" CXX="$CXX" AR="$AR" LD="$CC" \
        HAVE_X11=no HAVE_GLUT=no HAVE_OBJCOPY=no HAVE_LIBCRYPTO=no HAVE_CURL=no \
        USE_SYSTEM_LIBS=yes USE_SYSTEM_MUJS=yes USE_SYSTEM_LCMS2=yes \
        SYS_FREETYPE_CFLAGS="-I$prefix/include/freetype2" \
        SYS_HARFBUZZ_CFLAGS="-I$prefix/include/harfbuzz" \
        SYS_OPENJPEG_CFLAGS="-I$prefix/include/openjpeg-2.5 -DOPJ_STATIC" \
        SYS_JBIG2DEC_CFLAGS="-I$prefix/include" \
        SYS_LIBJPEG_CFLAGS="-I$prefix/include" \
        XCFLAGS="$(echo $mupdf_features)" \
        build/windows/libmupdf.a >/dev/null
    rm -rf "$prefix/include/mupdf"
    cp -r include/mupdf "$prefix/include/"
    # The installed config.h says which features this build has (FZ_ENABLE_ICC changes
    # fz_context's layout), whatever a program built on the library passes itself.
    local config="$prefix/include/mupdf/fitz/config.h" define
    {
        echo "/* The features of this build (scripts/windows-libraries/mupdf.sh) */"
        for define in $mupdf_features; do
            if [[ $define == -DFZ_ENABLE_* ]]; then
                echo "#define ${define#-D}" | tr = ' '
            fi
        done
        cat "$config"
    } > "$config.new"
    mv "$config.new" "$config"
    install -m 644 build/windows/libmupdf.a "$prefix/lib/"
}
