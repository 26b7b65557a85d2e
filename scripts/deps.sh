#!/usr/bin/env bash
# Installs the Debian packages that are missing, as root (directly, or via
# sudo):
#   deps.sh        everything that building, testing and packaging need;
#   deps.sh demo   only what the demo needs: building the programs, the
#                  recogniser's library, model and recordings, and a virtual
#                  display with the tools that picture and click its windows.
set -euo pipefail

demo_packages=(
  cmake g++ make pkg-config                       # building the programs
  libncurses-dev                                  # hypdisplay -inplace: the terminal's controls (terminfo)
  libx11-dev libxt-dev libxaw7-dev libxmu-dev     # the X viewer
  libpng-dev                                      # the X viewer: pictures of its window
  nlohmann-json3-dev                              # lnaconvert, hypconvert: JSON vocabularies and result lines
  zlib1g-dev                                      # lnaconvert: deflated .npz members
  libpocketsphinx-dev libsphinxbase-dev           # livedecode: the recogniser library
  pocketsphinx-en-us                              # livedecode: its default models
  pocketsphinx-testdata                           # livedecode: recordings for its tests, benchmark and the demo
  xvfb xdotool x11-utils xfonts-base              # a virtual display; finding and clicking windows
  x11-apps netpbm                                 # window pictures: xwd, xwdtopnm, ppmhist, pnmtopng
)
test_packages=(
  libgtest-dev                                    # unit tests
  python3-numpy                                   # lnaconvert tests: arrays written by NumPy itself
  libxtst-dev                                     # viewer tests: XTest clicks
  libxdamage-dev                                  # viewer benchmark: when the server has drawn
  tmux                                            # terminal tests of the display
  valgrind                                        # end-to-end runs under memcheck
  dpkg-dev                                        # cpack -G DEB: dpkg-shlibdeps finds the dependencies
  lintian                                         # the Debian packages checked against Debian's policy
  strace                                          # display tests: write calls counted, a read error injected
)

case "${1:-all}" in
  demo) packages=("${demo_packages[@]}") ;;
  all) packages=("${demo_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [demo]" >&2; exit 2 ;;
esac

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
