# The libraries of the Windows build, as the same target names the Linux build gets from its
# Debian packages, so the folders' CMakeLists stay the same for both. Everything is static and
# found in TAVROSEL_WINDOWS_DEPS (scripts/windows_deps.sh); header-only libraries come through
# the prefix's links to the installed Debian headers.

if(NOT TAVROSEL_WINDOWS_DEPS OR NOT EXISTS ${TAVROSEL_WINDOWS_DEPS}/.complete)
    message(FATAL_ERROR "TAVROSEL_WINDOWS_DEPS must name the prefix scripts/windows_deps.sh built")
endif()
enable_language(RC)
# Release programs without their symbol tables (a quarter of the client's size); the sign step
# comes after the build.
string(APPEND CMAKE_EXE_LINKER_FLAGS_RELEASE " -s")
set(deps ${TAVROSEL_WINDOWS_DEPS})

# Windows 10 API level; wide-character (W) calls by default; no min/max macros; a lean windows.h.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX
    WIN32_LEAN_AND_MEAN
    # curl's sockets are watched by Asio; under wine the IOCP service cannot release a socket
    # it did not create (curl's), and transfers then hang. The select reactor works as on Linux.
    ASIO_DISABLE_IOCP)

# The test programs run under wine (ctest, and gtest's discovery of the tests).
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/windows/wine_run.sh)
endif()

find_package(CURL REQUIRED CONFIG)
find_package(glfw3 3.3 REQUIRED CONFIG)
find_package(OpenGL REQUIRED)
find_package(GTest CONFIG)

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${deps}/include)

add_library(ICU::uc STATIC IMPORTED)
set_target_properties(ICU::uc PROPERTIES IMPORTED_LOCATION ${deps}/lib/libicuuc.a
    INTERFACE_INCLUDE_DIRECTORIES ${deps}/include
    INTERFACE_COMPILE_DEFINITIONS U_STATIC_IMPLEMENTATION)

add_library(tavrosel_zbar STATIC IMPORTED)
set_target_properties(tavrosel_zbar PROPERTIES IMPORTED_LOCATION ${deps}/lib/libzbar.a
    INTERFACE_INCLUDE_DIRECTORIES ${deps}/include)
set(TAVROSEL_QR_LIBRARY tavrosel_zbar)

# OpenSSL for the test programs' TLS servers and certificates only: tavrosel_httplib alone links
# it, and neither the client nor the tool links that (their TLS is Schannel's).
add_library(OpenSSL::Crypto STATIC IMPORTED)
set_target_properties(OpenSSL::Crypto PROPERTIES IMPORTED_LOCATION ${deps}/lib/libcrypto.a
    INTERFACE_INCLUDE_DIRECTORIES ${deps}/include
    INTERFACE_LINK_LIBRARIES "ws2_32;crypt32;bcrypt;advapi32;user32")
add_library(OpenSSL::SSL STATIC IMPORTED)
set_target_properties(OpenSSL::SSL PROPERTIES IMPORTED_LOCATION ${deps}/lib/libssl.a
    INTERFACE_LINK_LIBRARIES OpenSSL::Crypto)

add_library(tavrosel_freetype STATIC IMPORTED)
set_target_properties(tavrosel_freetype PROPERTIES IMPORTED_LOCATION ${deps}/lib/libfreetype.a
    INTERFACE_INCLUDE_DIRECTORIES ${deps}/include/freetype2)
