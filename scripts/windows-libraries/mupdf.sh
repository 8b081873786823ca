# MuPDF, PDF rendering only: no HTML, EPUB, XPS, SVG, CBZ or image documents, no
# JavaScript, no colour management (Debian's source lacks the lcms2 fork it needs, and
# Debian's own build turns it off too). The other libraries come from the prefix, zlib from
# Debian's mingw package; of MuPDF's own third-party library only the text extractor for
# office formats would be left, so that is not built.
#
# Its built-in fonts and CMaps are those of Debian's own build of this source, which the
# Linux converter links, so that both draw a page alike: the fonts that the source package
# leaves out are made from Debian's font packages by the source's own
# debian/replace-fonts.sh (the base 14 from fonts-urw-base35, the CJK fallbacks from
# fonts-droid-fallback and fonts-noto-cjk, the Noto fonts from fonts-noto-core, Charis SIL
# from fonts-sil-charis, Noto Emoji from Debian's libmupdf.a, see below), the CMaps from the source's
# resources/cmaps (MuPDF's Makefile runs the same scripts/cmapdump.py as debian/rules).
source_package=mupdf

# Passed to every compilation (config.h reads the FZ_ENABLE_* switches).
mupdf_features="-DFZ_ENABLE_XPS=0 -DFZ_ENABLE_SVG=0 -DFZ_ENABLE_CBZ=0 -DFZ_ENABLE_IMG=0
    -DFZ_ENABLE_HTML=0 -DFZ_ENABLE_EPUB=0 -DFZ_ENABLE_JS=0 -DFZ_ENABLE_ICC=0
    -DFZ_ENABLE_OCR_OUTPUT=0 -DFZ_ENABLE_DOCX_OUTPUT=0 -DFZ_ENABLE_ODT_OUTPUT=0"

# Where debian/replace-fonts.sh takes Noto Emoji from. Its package, texlive-fonts-extra,
# is a 500 MB download that brings TeX with it; the same font, byte for byte, is built into
# Debian's own libmupdf.a (libmupdf-dev, which the Linux converter links), as the one data
# section of an object of its own: it is taken from there. Its notice is in MuPDF's.
emoji_folder=usr/share/texlive/texmf-dist/fonts/truetype/google/noto-emoji

extract_emoji_font() {
    local folder="$PWD/debian/noto-emoji"
    local archive
    archive="$(dpkg -L libmupdf-dev | grep '/libmupdf\.a$')"
    rm -rf "$folder" && mkdir -p "$folder/$emoji_folder"
    (cd "$folder" && ar x "$archive" NotoEmoji-Regular.ttf.o)
    objcopy -O binary --only-section=.data "$folder/NotoEmoji-Regular.ttf.o" \
        "$folder/$emoji_folder/NotoEmoji-Regular.ttf"
}

# The fonts, by Debian's script, with Noto Emoji from where extract_emoji_font put it.
make_fonts() {
    extract_emoji_font
    sed "s|/$emoji_folder|$PWD/debian/noto-emoji/$emoji_folder|" debian/replace-fonts.sh \
        > debian/replace-fonts-here.sh
    if ! bash debian/replace-fonts-here.sh >debian/replace-fonts.log 2>&1; then
        cat debian/replace-fonts.log >&2
        return 1
    fi
    # Debian builds in a clean system, where fonts-noto-core's are the only Noto fonts; other
    # Noto packages put theirs beside them, which the script would take too.
    local link core_fonts
    core_fonts="$(dpkg -L fonts-noto-core)"
    for link in resources/fonts/noto/*.otf; do
        if ! grep -qxF "$(readlink "$link")" <<<"$core_fonts"; then
            rm "$link"
        fi
    done
    # The script links what it does not find as well.
    local missing
    missing="$(find resources/fonts -xtype l)"
    if [ -n "$missing" ]; then
        echo "Fonts missing (are Debian's font packages installed?):" $missing >&2
        return 1
    fi
    # Built into the library, so their notices travel with it too.
    local package
    for package in fonts-urw-base35 fonts-droid-fallback fonts-noto-cjk fonts-noto-core fonts-sil-charis; do
        install -D -m 644 "/usr/share/doc/$package/copyright" "$prefix/share/licences/$package.txt"
    done
}

build_library() {
    make_fonts
    # xml.c includes gumbo.h even without HTML; gumbo's only user is the HTML parser.
    patch -p1 -s < "$here/mupdf-without-html-parser.patch"
    make -j "$jobs" OS=mingw64-cross build=release OUT=build/windows \
        CC="$CC" CXX="$CXX" AR="$AR" LD="$CC" \
        HAVE_X11=no HAVE_GLUT=no HAVE_LIBCRYPTO=no HAVE_CURL=no \
        HAVE_OBJCOPY=yes OBJCOPY_CMD='$(MKTGTDIR) ; '"$host"'-ld -r -b binary -o $@ $<' \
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
