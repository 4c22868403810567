#!/bin/sh
# Installs every Debian package that building, testing and running Corvane need.
set -e
PKGS="build-essential cmake ninja-build pkg-config clang libclang-rt-dev clang-format python3
 libgtest-dev libgmock-dev googletest libbenchmark-dev
 libx11-dev libx11-xcb-dev libxcb1-dev libxcb-shape0-dev libxext-dev libxrandr-dev libxinerama-dev libxres-dev libxtst-dev libxpm-dev libpng-dev libjpeg-dev libtiff-dev libgif-dev
 gettext xvfb xserver-xephyr xauth x11-apps x11-utils x11-xserver-utils xterm
 xfonts-base xfonts-75dpi xfonts-100dpi xfonts-scalable fonts-dejavu-core"
PKGS="$PKGS imagemagick" # screenshots of scripts/run-corvane.sh
PKGS="$PKGS groff-base" # the man page test renders the pages
PKGS="$PKGS libpixman-1-dev" # bench/scale_bench, the filtered scaler's peer
PKGS="$PKGS wmctrl xdotool zenity" # the extended hints tests act as a pager, a user and a GTK client
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $missing
