#!/bin/bash
# Installs the Debian packages the build needs (when missing), configures and
# builds Morlavine into ./build.
set -e
cd "$(dirname "$0")/.."
PKGS="cmake g++ make pkg-config lld libgtest-dev libgmock-dev libbenchmark-dev fftw-dev libsmf-dev libxml2-dev libcairo2-dev libx11-dev fonts-liberation librtaudio-dev librtmidi-dev"
# Installed means unpacked and configured: a package removed with its
# configuration files kept still answers dpkg -s.
installed() {
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]
}
missing=""
for p in $PKGS; do
  installed "$p" || missing="$missing $p"
done
# librtaudio-dev needs the JACK development files, from JACK 1 (libjack-dev)
# or JACK 2 (libjack-jackd2-dev); left to itself apt picks JACK 1, whose
# libjack0 conflicts with JACK 2 and would remove a JACK 2 server (jackd2,
# Debian's usual JACK). Naming JACK 2's package makes apt take it; a machine
# that has either one already keeps it.
if ! installed libjack-jackd2-dev && ! installed libjack-dev; then
  missing="$missing libjack-jackd2-dev"
fi
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y $missing
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
