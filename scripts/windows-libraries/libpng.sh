# libpng: the framework's PNG decoder uses it (the logo is a PNG).
source_package=libpng1.6

build_library() {
    cmake_static -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
}
