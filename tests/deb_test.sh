#!/bin/sh
# Builds the Debian package with cpack, checks its control fields, unpacks it
# into a scratch root and runs both programs' help from the unpacked files:
# hypdisplay prints its usage listing (status 0), lnascope its usage text on
# standard error (status 1; the toolkit opens the display first, so it runs
# on a virtual X server).  The Depends field must name the package of every
# shared library the programs need.
#   deb_test.sh BUILD_DIR SOURCE_DIR WORK_DIR VERSION PREFIX BINDIR DATADIR
set -eu
build=$1 source=$2 work=$3 version=$4 prefix=$5 bindir=$6 datadir=$7
root=$work/root
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

rm -rf "$work"
mkdir -p "$work"
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  exit 1
fi
set -- "$work"/out/*.deb
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "cpack made no single .deb: $*" >&2
  exit 1
fi
deb=$1
echo "package: $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = speechkit ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Section)" = sound ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
echo "Depends: $depends"
# The package names in Depends, one a line (alternatives and versions aside).
names=$(printf '%s' "$depends" | tr ',|' '\n\n' | sed 's/^ *//; s/[ (:].*//')

dpkg-deb -x "$deb" "$root"
hyp=$root$prefix/$bindir/hypdisplay
lna=$root$prefix/$bindir/lnascope
for f in "$hyp" "$lna" "$root$prefix/$datadir/lnascope/phones"; do
  [ -f "$f" ] || fail "not in the package: ${f#"$root"}"
done

# Every shared library the programs name comes from a package in Depends:
# the package that holds the copy the loader picks on this machine.
for program in "$hyp" "$lna"; do
  for lib in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(ldd "$program" | awk -v lib="$lib" '$1 == lib { print $3 }')
    owner=$({ dpkg-query -S "$path" || dpkg-query -S "$(readlink -f "$path")"; } 2>/dev/null | sed -n '1s/[:,].*//p')
    if [ -z "$owner" ]; then
      fail "no package on this machine holds $lib, needed by $(basename "$program")"
    elif ! printf '%s\n' "$names" | grep -qx "$owner"; then
      fail "$(basename "$program") needs $lib from $owner, which Depends does not name"
    fi
  done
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
[ "$(wc -l <"$work/lnascope.err")" -eq 9 ] || fail "lnascope -h: $(cat "$work/lnascope.err")"

[ $status -eq 0 ] && echo "package fields, contents, dependencies and both programs' help are right"
exit $status
