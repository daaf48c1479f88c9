# Cross build of the Windows x64 plug-ins and host with Debian's MinGW-w64
# (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
#         -DKV_GLEW_ROOT=<static GLEW for MinGW> -DKV_BUILD_TESTS=OFF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KV_MINGW_TRIPLE x86_64-w64-mingw32)
# The posix flavour: std::thread and friends work, and -static takes
# winpthread in as well, so no MinGW DLL has to travel with the binaries.
find_program(CMAKE_C_COMPILER NAMES ${KV_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${KV_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${KV_MINGW_TRIPLE}-windres)
find_program(CMAKE_AR NAMES ${KV_MINGW_TRIPLE}-gcc-ar-posix ${KV_MINGW_TRIPLE}-ar)
find_program(CMAKE_RANLIB NAMES ${KV_MINGW_TRIPLE}-gcc-ranlib-posix ${KV_MINGW_TRIPLE}-ranlib)

# Libraries and headers come from the MinGW sysroot only, never from the
# build machine's /usr; tools run on the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${KV_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every binary carries its own C and C++ runtime, so that it imports only
# DLLs that every Windows has.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
