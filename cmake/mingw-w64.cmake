# Cross-building the Windows programs and modules with mingw-w64 (Debian: g++-mingw-w64-x86-64-posix,
# g++-mingw-w64-i686-posix):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DVELKON_GUI=OFF
# VELKON_MINGW_ARCH picks the target: x86_64 (the default) or i686.
#
# The "-posix" compilers are the ones with std::thread and std::mutex (the step timer, the module
# host's lock). Their runtime (libgcc, libstdc++, winpthread) is linked in statically, so every
# .exe and .dll runs on a bare Windows, or a fresh wine prefix, with no mingw DLLs beside it.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT VELKON_MINGW_ARCH)
  set(VELKON_MINGW_ARCH x86_64)
endif()
set(CMAKE_SYSTEM_PROCESSOR ${VELKON_MINGW_ARCH})
set(velkon_mingw_triplet ${VELKON_MINGW_ARCH}-w64-mingw32)

set(CMAKE_C_COMPILER ${velkon_mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${velkon_mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${velkon_mingw_triplet}-windres)

# Headers and libraries come from the Windows sysroot only; programs run on the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${velkon_mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config, too, must not offer the build machine's Linux libraries.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${velkon_mingw_triplet}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-static")
endforeach()

