#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing and running Tavrosel Exam needs.
# Idempotent: quiet and quick when everything is already present.
set -euo pipefail

PACKAGES=(
    build-essential cmake pkg-config git
    libimgui-dev libglfw3-dev libgl-dev libx11-dev libxext-dev libfreetype-dev
    libasio-dev libcurl4-openssl-dev libssl-dev nlohmann-json3-dev
    libstb-dev libzxing-dev libicu-dev
    fonts-dejavu-core fonts-symbola ca-certificates
    libgtest-dev libgmock-dev libcpp-httplib-dev libbenchmark-dev
    xvfb xauth xdotool x11-utils imagemagick zenity openbox qrencode
    clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
echo "Memasang paket: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
