# jbig2dec: JBIG2 images inside PDFs (scans). Its source package has no configure script,
# only autogen.sh, so the library's few files are compiled here directly.
source_package=jbig2dec

build_library() {
    local sources=(jbig2.c jbig2_arith.c jbig2_arith_iaid.c jbig2_arith_int.c jbig2_generic.c
        jbig2_halftone.c jbig2_huffman.c jbig2_hufftab.c jbig2_image.c jbig2_mmr.c jbig2_page.c
        jbig2_refinement.c jbig2_segment.c jbig2_symbol_dict.c jbig2_text.c)
    # jbig2.h defines `inline` away unless it is a macro; then the C library's inline
    # functions (llabs, _Exit) would be defined in every object file.
    printf '%s\n' "${sources[@]}" | xargs -P "$jobs" -I{} \
        "$CC" -O2 -DNDEBUG -DHAVE_STDINT_H -Dinline=inline -c {}
    rm -f libjbig2dec.a
    "$AR" rcs libjbig2dec.a "${sources[@]/%.c/.o}"
    install -m 644 libjbig2dec.a "$prefix/lib/"
    install -m 644 jbig2.h "$prefix/include/"
}
