#!/bin/sh
# Builds the Debian packages with cpack, checks their control fields, unpacks
# them into a scratch root and runs the programs' help from the unpacked
# files: hypdisplay prints its usage listing (status 0), lnascope its usage
# text on standard error (status 1; the toolkit opens the display first, so it
# runs on a virtual X server).  Where livedecode is built (LIVEDECODE=ON) it
# comes in a package of its own, speechkit-livedecode, which needs the model
# package, and its phone list must be the one it prints.  The Depends field
# must name the package of every shared library the programs need.
#   deb_test.sh BUILD_DIR SOURCE_DIR WORK_DIR VERSION PREFIX BINDIR DATADIR LIVEDECODE
set -eu
build=$1 source=$2 work=$3 version=$4 prefix=$5 bindir=$6 datadir=$7 livedecode=$8
root=$work/root
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

rm -rf "$work"
mkdir -p "$work"
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  exit 1
fi
arch=$(dpkg --print-architecture)
deb=$work/out/speechkit_${version}_$arch.deb
live_deb=$work/out/speechkit-livedecode_${version}_$arch.deb
expected_debs=1
[ "$livedecode" = ON ] && expected_debs=2
set -- "$work"/out/*.deb
if [ $# -ne $expected_debs ] || [ ! -f "$deb" ]; then
  echo "cpack made not the $expected_debs package(s) expected: $*" >&2
  exit 1
fi
echo "package: $(basename "$deb")"

# The package names of a Depends field, one a line (alternatives and versions aside).
depends_names() { printf '%s' "$1" | tr ',|' '\n\n' | sed 's/^ *//; s/[ (:].*//'; }
# Every shared library that PROGRAM names comes from a package in NAMES: the
# package that holds the copy the loader picks on this machine.
check_shlibs() {
  for lib in $(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(ldd "$1" | awk -v lib="$lib" '$1 == lib { print $3 }')
    owner=$({ dpkg-query -S "$path" || dpkg-query -S "$(readlink -f "$path")"; } 2>/dev/null | sed -n '1s/[:,].*//p')
    if [ -z "$owner" ]; then
      fail "no package on this machine holds $lib, needed by $(basename "$1")"
    elif ! printf '%s\n' "$2" | grep -qx "$owner"; then
      fail "$(basename "$1") needs $lib from $owner, which Depends does not name"
    fi
  done
}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = speechkit ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Section)" = sound ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
echo "Depends: $depends"
names=$(depends_names "$depends")

dpkg-deb -x "$deb" "$root"
hyp=$root$prefix/$bindir/hypdisplay
lna=$root$prefix/$bindir/lnascope
for f in "$hyp" "$lna" "$root$prefix/$datadir/lnascope/phones"; do
  [ -f "$f" ] || fail "not in the package: ${f#"$root"}"
done

for program in "$hyp" "$lna"; do
  check_shlibs "$program" "$names"
done
for x in libx11-6 libxt6 libxaw7; do
  printf '%s\n' "$names" | grep -qx "$x" || fail "Depends does not name $x"
done

# hypdisplay's usage listing.
out=$("$hyp" -h) && code=0 || code=$?
expected='syntax: hypdisplay {options}
    -h, -help  this message
    -width 78  number of characters across the screen'
[ "$code" -eq 0 ] || fail "hypdisplay -h exited with $code"
[ "$out" = "$expected" ] || fail "hypdisplay -h printed: $out"

# lnascope's usage text, on a virtual display with no resources of the user.
sh "$source/lnascope/tests/xvfb.sh" start "$work/x" >/dev/null
trap 'sh "$source/lnascope/tests/xvfb.sh" stop "$work/x"' EXIT
DISPLAY=$(cat "$work/x/display") XENVIRONMENT=$work/x/empty-resources \
  "$lna" -h >"$work/lnascope.out" 2>"$work/lnascope.err" && code=0 || code=$?
[ "$code" -eq 1 ] || fail "lnascope -h exited with $code"
[ ! -s "$work/lnascope.out" ] || fail "lnascope -h wrote on standard output"
first=$(sed -n 1p "$work/lnascope.err")
[ "$first" = "Usage: $lna [X-options] [lna-options] [pre-options]" ] || fail "lnascope -h began: $first"
# The phone-name list it names is the one in the package.
ortho=$(sed -n 's/^\t-ortho_file //p' "$work/lnascope.err")
[ -f "$root$ortho" ] || fail "lnascope's default phone-name list $ortho is not in the package"
[ "$(wc -l <"$work/lnascope.err")" -eq 11 ] || fail "lnascope -h: $(cat "$work/lnascope.err")"


# livedecode's own package: none of the kit's files, the model among its
# dependencies, its help, and the phone list it prints is the one installed.
if [ "$livedecode" = ON ]; then
  echo "package: $(basename "$live_deb")"
  [ "$(dpkg-deb -f "$live_deb" Package)" = speechkit-livedecode ] || fail "Package: $(dpkg-deb -f "$live_deb" Package)"
  [ "$(dpkg-deb -f "$live_deb" Version)" = "$version" ] || fail "livedecode's Version: $(dpkg-deb -f "$live_deb" Version)"
  live_depends=$(dpkg-deb -f "$live_deb" Depends)
  echo "Depends: $live_depends"
  live_names=$(depends_names "$live_depends")
  printf '%s\n' "$live_names" | grep -qx pocketsphinx-en-us || fail "speechkit-livedecode does not depend on the model"
  dpkg-deb -c "$live_deb" | grep -q -e '/hypdisplay$' -e '/lnascope$' -e 'libslib' && fail "speechkit-livedecode holds kit files"
  dpkg-deb -c "$deb" | grep -q -e '/livedecode$' && fail "speechkit holds livedecode"
  live_root=$work/live-root
  dpkg-deb -x "$live_deb" "$live_root"
  live=$live_root$prefix/$bindir/livedecode
  phones=$live_root$prefix/$datadir/livedecode/phones
  for f in "$live" "$phones"; do
    [ -f "$f" ] || fail "not in the package: ${f#"$live_root"}"
  done
  check_shlibs "$live" "$live_names"
  "$live" -h >"$work/livedecode.out" 2>&1 || fail "livedecode -h exited with $?"
  grep -q '^syntax: livedecode' "$work/livedecode.out" || fail "livedecode -h printed: $(cat "$work/livedecode.out")"
  "$live" -print_phones | cmp -s - "$phones" || fail "livedecode -print_phones differs from its installed list"
fi

[ $status -eq 0 ] && echo "package fields, contents, dependencies and the programs' help are right"
exit $status
