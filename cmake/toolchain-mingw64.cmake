# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix thread model, for std::thread).
# The libraries come from the mingw sysroot and the prefix scripts/windows-deps.sh fills
# (TF_WIN64_PREFIX); programs always come from the build host. Test programs run under wine,
# in a prefix of the build folder (scripts/wine-run.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TF_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${TF_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TF_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TF_MINGW_TRIPLET}-windres)
find_program(CMAKE_AR ${TF_MINGW_TRIPLET}-gcc-ar-posix REQUIRED)
find_program(CMAKE_RANLIB ${TF_MINGW_TRIPLET}-gcc-ranlib-posix REQUIRED)

# The prefix is handed on to the projects CMake makes to check the compiler.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TF_WIN64_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${TF_MINGW_TRIPLET})
if(TF_WIN64_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${TF_WIN64_PREFIX})
  set(ENV{PKG_CONFIG_LIBDIR} ${TF_WIN64_PREFIX}/lib/pkgconfig)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs carry the compiler's runtime (libgcc, libstdc++, winpthread) inside; DLLs built
# here carry libgcc and libstdc++.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
