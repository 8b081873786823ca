# OpenJPEG: JPEG 2000 images inside PDFs. Who links it statically compiles with -DOPJ_STATIC.
source_package=openjpeg2

build_library() {
    cmake_static -DBUILD_STATIC_LIBS=ON -DBUILD_CODEC=OFF -DBUILD_TESTING=OFF -DBUILD_DOC=OFF
}
