# libjpeg-turbo: the framework's JPEG codec uses it.
source_package=libjpeg-turbo

build_library() {
    cmake_static -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
    # The framework's JPEG loader includes this internal header too.
    cp jpegint.h "$prefix/include/"
    # The Windows jconfig.h leaves out `typedef unsigned char boolean` once windows.h is in;
    # the framework brings in its own definition only for MSVC and Clang, so mingw needs it.
    sed -i 's|^#ifndef __RPCNDR_H__.*|#if 1 /* always, see the recipe that built this prefix */|' "$prefix/include/jconfig.h"
}
