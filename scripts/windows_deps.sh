#!/usr/bin/env bash
# Installs the Windows cross toolchain, NSIS (for the installer) and wine, fetches the Debian
# source packages of the libraries the Windows build links and builds them once into
# build/windows-deps/<key>/prefix, <key> naming their versions and this recipe's revision; a second
# run finds the prefix complete and only prints it. The last line printed is the prefix's path.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=${JOBS:-$(nproc)}

# ---- packages ----
PACKAGES=(g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 dpkg-dev cmake make nsis)
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
    echo "Memasang paket: ${missing[*]}" >&2
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Pinned upstream versions; the Debian revision is whatever the archive serves for them.
# openssl is for the test programs' TLS servers only (the client speaks TLS through Schannel); its
# pin names the release series, since the archive moves it on with security updates.
DEPS=(imgui=1.86 glfw3=3.3.8 freetype=2.12.1 googletest=1.12.1 curl=7.88.1 zbar=0.23.92 icu=72.1
    cpp-httplib=0.11.4 openssl=3.0)
RECIPE=4 # raise when a build step below changes, so old prefixes are not reused
KEY="r$RECIPE"
for d in "${DEPS[@]}"; do
    KEY="$KEY-${d%%=*}${d#*=}"
done
DEPS_DIR="$ROOT/build/windows-deps/$KEY"
PREFIX="$DEPS_DIR/prefix"
if [ -f "$PREFIX/.complete" ]; then
    echo "$PREFIX"
    exit 0
fi

# ---- source packages ----
# deb-src entries: a copy of the machine's own deb entries with the type changed, so the sources
# come from the very archive (and snapshot) the binary packages come from.
have_deb_src() {
    grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/
}
if ! have_deb_src; then
    src_list=/etc/apt/sources.list.d/tavrosel-deb-src.sources
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             /(^|\n)Types:[ \t]*deb([ \t]|\n|$)/ { sub(/Types:[ \t]*deb/, "Types: deb-src"); print }' \
            /etc/apt/sources.list.d/debian.sources | $SUDO tee "$src_list" >/dev/null
    else
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $SUDO tee "${src_list%.sources}.list" >/dev/null
    fi
    $SUDO apt-get update -qq
fi

SRC_DIR="$DEPS_DIR/src"
DL_DIR="$DEPS_DIR/download"
mkdir -p "$SRC_DIR" "$DL_DIR"
for d in "${DEPS[@]}"; do
    pkg=${d%%=*}
    want=${d#*=}
    [ -d "$SRC_DIR/$pkg" ] && continue
    (cd "$DL_DIR" && apt-get source --download-only -qq "$pkg" >/dev/null 2>&1 || true)
    dsc=$(ls "$DL_DIR/${pkg}_"*.dsc 2>/dev/null | head -n 1 || true)
    if [ -z "$dsc" ]; then
        # The newest version can be listed before its files reach the archive's mirror (a 404);
        # then the newest one that downloads, of those the archive lists.
        for v in $(apt-cache showsrc "$pkg" 2>/dev/null | sed -n 's/^Version: //p' | sort -Vr); do
            (cd "$DL_DIR" && apt-get source --download-only -qq "$pkg=$v" >/dev/null 2>&1) || continue
            dsc=$(ls "$DL_DIR/${pkg}_"*.dsc 2>/dev/null | head -n 1 || true)
            if [ -n "$dsc" ]; then
                break
            fi
        done
    fi
    if [ -z "$dsc" ]; then
        echo "Paket sumber $pkg tidak dapat diunduh" >&2
        exit 1
    fi
    version=$(basename "$dsc" .dsc)
    version=${version#"${pkg}_"}
    version=${version#*:}
    case "$version" in
    "$want" | "$want"[.+~-]*) ;;
    *)
        echo "Paket sumber $pkg berversi $version, bukan $want" >&2
        exit 1
        ;;
    esac
    rm -rf "$SRC_DIR/$pkg.tmp"
    dpkg-source -x --no-check -q "$dsc" "$SRC_DIR/$pkg.tmp" >/dev/null
    mv "$SRC_DIR/$pkg.tmp" "$SRC_DIR/$pkg"
done

# ---- builds ----
TOOLCHAIN="$ROOT/cmake/windows/mingw-w64-x86_64.cmake"
BUILD="$DEPS_DIR/build"
cmake_dep() { # name source-dir cmake-args...
    local name=$1 src=$2
    shift 2
    echo "Membangun $name untuk Windows" >&2
    cmake -S "$src" -B "$BUILD/$name" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DTAVROSEL_WINDOWS_DEPS="$PREFIX" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF "$@" >"$BUILD/$name.log" 2>&1 ||
        { tail -n 40 "$BUILD/$name.log" >&2; exit 1; }
    cmake --build "$BUILD/$name" -j "$JOBS" >>"$BUILD/$name.log" 2>&1 ||
        { tail -n 40 "$BUILD/$name.log" >&2; exit 1; }
    cmake --install "$BUILD/$name" >>"$BUILD/$name.log" 2>&1 ||
        { tail -n 40 "$BUILD/$name.log" >&2; exit 1; }
}
mkdir -p "$BUILD" "$PREFIX"

cmake_dep glfw "$SRC_DIR/glfw3" -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF \
    -DGLFW_BUILD_DOCS=OFF
cmake_dep freetype "$SRC_DIR/freetype" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
cmake_dep googletest "$SRC_DIR/googletest" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
# Schannel instead of OpenSSL, plain HTTP(S) only, none of the optional compression or name
# libraries: the client sends its own Accept-Encoding nowhere and resolves plain host names.
cmake_dep curl "$SRC_DIR/curl" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DHTTP_ONLY=ON \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DUSE_LIBIDN2=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_NGHTTP2=OFF -DENABLE_MANUAL=OFF \
    -DCURL_DISABLE_LDAP=ON -DCURL_USE_LIBPSL=OFF
cmake_dep imgui "$ROOT/cmake/windows/deps/imgui" -DIMGUI_SOURCE_DIR="$SRC_DIR/imgui"
cmake_dep icu "$ROOT/cmake/windows/deps/icu" -DICU_SOURCE_DIR="$SRC_DIR/icu"
cmake_dep zbar "$ROOT/cmake/windows/deps/zbar" -DZBAR_SOURCE_DIR="$SRC_DIR/zbar" \
    -DZBAR_ICONV_SOURCE="$ROOT/src/platform/windows/zbar_iconv/iconv.c" \
    -DZBAR_ICONV_INCLUDE="$ROOT/src/platform/windows/zbar_iconv"

# OpenSSL's libraries alone (no programs, no shared libraries, no loadable modules): the test
# programs' in-process TLS servers (cpp-httplib) and their throw-away certificate authority.
echo "Membangun openssl untuk Windows" >&2
rm -rf "$BUILD/openssl"
cp -a "$SRC_DIR/openssl" "$BUILD/openssl"
(cd "$BUILD/openssl" &&
    ./Configure mingw64 --cross-compile-prefix=x86_64-w64-mingw32- --prefix="$PREFIX" \
        --libdir=lib no-shared no-tests no-module no-engine no-legacy no-dso no-ui-console &&
    make -j "$JOBS" build_libs && make install_dev) >"$BUILD/openssl.log" 2>&1 ||
    { tail -n 40 "$BUILD/openssl.log" >&2; exit 1; }

# Header-only libraries from the installed Debian packages, through links to just those headers:
# /usr/include itself on the path would put glibc's headers before mingw's.
mkdir -p "$PREFIX/include"
for h in asio.hpp asio nlohmann stb; do
    ln -sfn "/usr/include/$h" "$PREFIX/include/$h"
done
# Debian's installed httplib.h is the declarations only (the code is in its shared library); the
# tests' loopback servers take the whole header from the source package.
cp "$SRC_DIR/cpp-httplib/httplib.h" "$PREFIX/include/httplib.h"

touch "$PREFIX/.complete"
echo "$PREFIX"
