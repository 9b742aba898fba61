#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12, then the
# page's npm packages. Each step runs only when something it installs is
# missing or out of date, so a second run is quick and needs no network.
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

# One query for all of them. It fails for a package dpkg has never heard of,
# which then counts as missing like any other.
installed=" $({ dpkg-query -W -f='${Package}:${Status}\n' "${packages[@]}" 2>/dev/null || true; } |
  sed -n 's/:install ok installed$//p' | tr '\n' ' ') "
missing=()
for p in "${packages[@]}"; do
  # node and npm may come from elsewhere than Debian; only ask apt when absent.
  if [[ $p == nodejs && -n "$(command -v node)" ]] || [[ $p == npm && -n "$(command -v npm)" ]]; then
    continue
  fi
  [[ $installed == *" $p "* ]] || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# npm ci replaces web/node_modules whole, from the registry: only when the lock
# file differs from the one installed last (the stamp lives inside node_modules,
# so removing that folder brings the install back).
stamp=web/node_modules/.kelvadra-lock.sha256
lock_hash=$(sha256sum web/package-lock.json | cut -d' ' -f1)
if [[ ! -f $stamp || $(<"$stamp") != "$lock_hash" ]]; then
  (cd web && npm ci --no-audit --no-fund)
  echo "$lock_hash" >"$stamp"
fi
