#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the demo need,
# when any of them is missing.  Runs apt-get as root (directly, or via sudo).
set -euo pipefail

packages=(
  cmake g++ make pkg-config libgtest-dev          # build and unit tests
  libx11-dev libxt-dev libxaw7-dev libxmu-dev     # the X viewer
  xvfb xdotool x11-utils xfonts-base libxtst-dev  # viewer tests on a virtual display (XTest clicks)
  tmux                                            # terminal tests of the display
  valgrind                                        # end-to-end runs under memcheck
  dpkg-dev                                        # cpack -G DEB: dpkg-shlibdeps finds the dependencies
  x11-apps netpbm                                 # window pictures: xwd, xwdtopnm, ppmhist, pnmtopng
  libpocketsphinx-dev libsphinxbase-dev           # livedecode: the recogniser library
  pocketsphinx-en-us                              # livedecode: its default models
  pocketsphinx-testdata                           # livedecode: recordings for its tests, benchmark and the demo
  strace                                          # display tests: write calls counted, a read error injected
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
"${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
