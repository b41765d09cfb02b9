# Cross-building for 64-bit Windows with Debian's mingw-w64 (posix thread model, for std::thread
# and std::mutex). The libraries the Windows build links come from TAVROSEL_WINDOWS_DEPS, the
# prefix scripts/windows_deps.sh installs them into; nothing of the build machine's own /usr is
# searched (its glibc headers would win over mingw's).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TAVROSEL_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TAVROSEL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAVROSEL_MINGW}-g++-posix)
set(CMAKE_ASM_COMPILER ${TAVROSEL_MINGW}-gcc-posix)
set(CMAKE_RC_COMPILER ${TAVROSEL_MINGW}-windres)
set(CMAKE_AR ${TAVROSEL_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${TAVROSEL_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

# try_compile projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TAVROSEL_WINDOWS_DEPS)
if(NOT TAVROSEL_WINDOWS_DEPS AND DEFINED ENV{TAVROSEL_WINDOWS_DEPS})
    set(TAVROSEL_WINDOWS_DEPS $ENV{TAVROSEL_WINDOWS_DEPS})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${TAVROSEL_MINGW} ${TAVROSEL_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One exe that needs no DLL of the compiler: the C and C++ runtimes and winpthreads linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
