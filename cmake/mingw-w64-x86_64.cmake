# Cross build for 64-bit Windows with Debian's MinGW-w64 compiler, posix thread model (std::thread,
# std::mutex and C++20 coroutines need it; the win32 model has no std::thread in GCC 12).
#
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# The libraries Debian does not ship for MinGW (OpenSSL, c-ares, JsonCpp, GoogleTest, cpp-httplib) come
# from scripts/mingw_deps.sh, installed under STRELL_MINGW_DEPS. Programs are linked statically so that
# each .exe is one file; tests run as Windows programs under Wine through scripts/wine_run.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

if(NOT STRELL_MINGW_DEPS)
  if(DEFINED ENV{STRELL_MINGW_DEPS})
    set(STRELL_MINGW_DEPS "$ENV{STRELL_MINGW_DEPS}")
  else()
    set(STRELL_MINGW_DEPS "$ENV{HOME}/.cache/strell/mingw-deps")
  endif()
endif()
# try_compile projects read this file again: they get the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES STRELL_MINGW_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet} ${STRELL_MINGW_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config must see the cross-built libraries only, never the machine's own.
set(ENV{PKG_CONFIG_LIBDIR} "${STRELL_MINGW_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(OPENSSL_ROOT_DIR "${STRELL_MINGW_DEPS}")
set(OPENSSL_USE_STATIC_LIBS TRUE)

# One file per program: no libgcc, libstdc++ or winpthread DLL to carry along.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

get_filename_component(strell_source_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${strell_source_root}/scripts/wine_run.sh")
