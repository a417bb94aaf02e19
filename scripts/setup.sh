#!/usr/bin/env bash
# Installs what is missing on a Debian 12 machine: the build and test packages
# from Debian, then the front end's npm packages as locked in package-lock.json.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  g++ cmake make pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev
  nlohmann-json3-dev libsimdjson-dev libbrotli-dev libgtest-dev
  glib-networking openssl
  # Pictures are drawn by a program of the editor's: bitmaps with libvips
  # (gdk-pixbuf for BMP and icons), SVGs with the web engine above. The two
  # loaders let the tests write WebP and AVIF samples with gdk-pixbuf.
  webp-pixbuf-loader libavif-gdk-pixbuf libvips-dev
  xvfb xauth xdotool x11-apps openbox wmctrl chromium sqlite3
  # Chinese glyphs, so the interface in Chinese is laid out with real text in the tests.
  fonts-wqy-microhei
)
command -v node >/dev/null 2>&1 || PACKAGES+=(nodejs npm)

# One query for all of them: a second build should spend no time here.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for package in "${PACKAGES[@]}"; do
  grep -qx "$package install ok installed" <<<"$installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

node_major=$(node -p 'process.versions.node.split(".")[0]')
if [ "$node_major" -lt 20 ]; then
  echo "Node.js 20 or later is needed for the front end build (found $(node --version))" >&2
  exit 1
fi

# Reinstall the npm packages when the lock file changed since the last install.
if [ ! -f web/node_modules/.package-lock.json ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
  (cd web && npm ci --no-audit --no-fund)
fi
