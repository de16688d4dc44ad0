#!/usr/bin/env bash
# Installs everything the build, the tests and a user need on Debian 12.
# Idempotent and non-interactive: apt is skipped when every package is present.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins
  libqt6sql6-sqlite libqt6svg6 qt6-qpa-plugins libgl-dev
  libmagickwand-6.q16-dev imagemagick libpng-dev zlib1g-dev
  libcurl4-openssl-dev
  xvfb xauth x11-apps fonts-wqy-microhei fonts-noto-color-emoji
  python3 python3-pyftpdlib python3-openssl openssl
  libarchive-dev unzip
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

# Passed through env so that sudo, which resets the environment, keeps apt non-interactive.
APT=(env DEBIAN_FRONTEND=noninteractive apt-get)
[ "$(id -u)" -eq 0 ] || APT=(sudo "${APT[@]}")
echo "setup: installing ${missing[*]}"
"${APT[@]}" update -q
"${APT[@]}" install -y -q --no-install-recommends "${missing[@]}"
