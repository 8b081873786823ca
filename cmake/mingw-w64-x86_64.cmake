# Cross-compiling the 64-bit Windows program with Debian's mingw-w64.
# The -posix compilers: their C++ library has std::thread and std::mutex, which the
# framework needs (the default win32-thread variant has neither).
set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR x86_64)

set (mingw_triplet x86_64-w64-mingw32)
set (CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set (CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set (CMAKE_RC_COMPILER ${mingw_triplet}-windres)
set (CMAKE_AR ${mingw_triplet}-ar CACHE FILEPATH "")
set (CMAKE_RANLIB ${mingw_triplet}-ranlib CACHE FILEPATH "")

# Libraries built from Debian's source packages live in this prefix
# (scripts/windows-libraries/build.sh); the compiler's own come from Debian's packages.
set (CANTAPLEX_WINDOWS_PREFIX "" CACHE PATH "Prefix holding the static Windows libraries")
set (CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet} ${CANTAPLEX_WINDOWS_PREFIX})
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static libraries only, so the program imports nothing but Windows' own DLLs.
set (CMAKE_FIND_LIBRARY_SUFFIXES .a)

set (CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
