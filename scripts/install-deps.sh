#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12, then the
# page's npm packages. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  libasio-dev libcurl4-openssl-dev nlohmann-json3-dev libssl-dev libbrotli-dev
  libvips-dev libvips-tools libjpeg62-turbo-dev libpng-dev
  libgtest-dev
  nodejs npm
  fonts-noto-cjk xdg-utils x11-utils
  xvfb xauth xdotool jwm imagemagick time
)

missing=()
for p in "${packages[@]}"; do
  # node and npm may come from elsewhere than Debian; only ask apt when absent.
  if [[ $p == nodejs && -n "$(command -v node)" ]] || [[ $p == npm && -n "$(command -v npm)" ]]; then
    continue
  fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

(cd web && npm ci --no-audit --no-fund)
