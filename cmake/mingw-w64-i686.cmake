# Cross-building for 32-bit Windows with MinGW-w64 (Debian's g++-mingw-w64-i686-posix: the
# "posix" variant has std::thread and friends). As the 64-bit build: linked statically, so the
# .exe needs no DLL beside it, and run here under Wine's 32-bit half (wine32; cmake/wine.cmake
# sets the emulator).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(mingw_triplet i686-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Floating point in SSE2 registers, as on x64: the x87 unit's wider intermediate values would make
# single-precision sums (the window's Resize) come out otherwise. Every processor that runs
# Windows 10 has SSE2.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

# libgcc, libstdc++ and winpthread inside the .exe; on 64-bit Windows the program may use the
# whole 4 GB of addresses a 32-bit process can have, not only the lower 2 GB.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--large-address-aware")
