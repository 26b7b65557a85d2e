#!/bin/sh
# Builds the Debian packages with cpack and checks them: speechkit (the two
# programs and the two converters), speechkit-dev (the library for programs built on it) and, where
# livedecode is built (LIVEDECODE=ON), speechkit-livedecode, which needs the
# model package.  For each: its control fields, that it holds its own files
# and none of another's, its copyright file and changelog, and lintian's
# verdict (any error or warning fails).  The Depends field must name the
# package of every shared library the programs need.  The packages are
# unpacked into scratch roots and the programs' help run from there:
# hypdisplay prints its usage listing (status 0), lnascope its usage text on
# standard error (status 1; the toolkit opens the display first, so it runs on
# a virtual X server), livedecode its syntax, and the phone list it prints
# must be the one installed.
#   deb_test.sh BUILD_DIR SOURCE_DIR WORK_DIR VERSION PREFIX BINDIR DATADIR LIVEDECODE
#               LIBDIR INCLUDEDIR MANDIR DATAROOTDIR
# (the folders as the build's GNUInstallDirs names them, relative to PREFIX)
set -eu
build=$1 source=$2 work=$3 version=$4 prefix=$5 bindir=$6 datadir=$7 livedecode=$8 libdir=$9
shift 9
includedir=$1 mandir=$2 datarootdir=$3
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

rm -rf "$work"
mkdir -p "$work"
# cpack into OUT_DIR, with any further cpack arguments.
make_packages() {
  out=$1
  shift
  if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" "$@" >"$out.log" 2>&1; then
    cat "$out.log" >&2
    exit 1
  fi
}
make_packages "$work/out"
arch=$(dpkg --print-architecture)
packages="speechkit speechkit-dev"
[ "$livedecode" = ON ] && packages="$packages speechkit-livedecode"
expected=$(for p in $packages; do echo "${p}_${version}_$arch.deb"; done | sort)
made=$(cd "$work/out" && ls -- *.deb | sort)
if [ "$made" != "$expected" ]; then
  echo "cpack made:" $made "; expected:" $expected >&2
  exit 1
fi
deb() { echo "$work/out/${1}_${version}_$arch.deb"; }
field() { dpkg-deb -f "$(deb "$1")" "$2"; }
# The files of a package, one a line, without the leading "." of the archive.
contents() { dpkg-deb -c "$(deb "$1")" | awk '{ print $6 }' | sed 's/^\.//'; }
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
# The license text of the copyright file is the one in LICENSE.
sed -n '/^Permission is hereby/,$p' "$source/LICENSE" >"$work/license.expected"
sed -n '/^License: Expat$/,$p' "$source/packaging/copyright" | sed -n '/^ Permission is hereby/,$p' |
  sed 's/^ //; s/^\.$//' >"$work/license.copyright"
cmp -s "$work/license.expected" "$work/license.copyright" || fail "packaging/copyright's licence is not LICENSE's"

# What every package has: its fields, its copyright file and a changelog
# whose latest entry is the package's version.  The files are unpacked into
# WORK/root-PACKAGE.
check_package() {  # PACKAGE SECTION
  p=$1
  echo "package: $(basename "$(deb "$p")")"
  [ "$(field "$p" Package)" = "$p" ] || fail "$p: Package: $(field "$p" Package)"
  [ "$(field "$p" Version)" = "$version" ] || fail "$p: Version: $(field "$p" Version), not $version"
  [ "$(field "$p" Section)" = "$2" ] || fail "$p: Section: $(field "$p" Section), not $2"
  [ "$(field "$p" Priority)" = optional ] || fail "$p: Priority: $(field "$p" Priority)"
  [ "$(field "$p" Architecture)" = "$arch" ] || fail "$p: Architecture: $(field "$p" Architecture)"
  [ -n "$(field "$p" Maintainer)" ] || fail "$p: no Maintainer"
  [ "$(field "$p" Description | wc -l)" -gt 1 ] || fail "$p: no extended description"
  echo "Depends: $(field "$p" Depends)"
  r=$work/root-$p
  dpkg-deb -x "$(deb "$p")" "$r"
  doc=$r/usr/share/doc/$p
  [ "$prefix" = /usr ] || doc=$r$prefix/$datarootdir/doc/$p
  cmp -s "$doc/copyright" "$source/packaging/copyright" || fail "$p: no copyright file ${doc#"$r"}/copyright"
  top=$(gzip -dc "$doc/changelog.gz" 2>/dev/null | sed -n 1p) || true
  case $top in
  "speechkit ($version) "*) ;;
  *) fail "$p: the changelog ${doc#"$r"}/changelog.gz begins: $top" ;;
  esac
}
# Man page PAGE, in package PACKAGE, compressed, is SOURCE.
check_man_page() {  # PACKAGE PAGE SOURCE
  gz=$work/root-$1$prefix/$mandir/man1/$2.gz
  if [ ! -f "$gz" ]; then
    fail "$1: not in the package: $prefix/$mandir/man1/$2.gz"
  elif ! gzip -dc "$gz" | cmp -s - "$3"; then
    fail "$1: $2.gz is not $3 compressed"
  fi
}

check_package speechkit sound
root=$work/root-speechkit
names=$(depends_names "$(field speechkit Depends)")
hyp=$root$prefix/$bindir/hypdisplay
lna=$root$prefix/$bindir/lnascope
conv=$root$prefix/$bindir/lnaconvert
hypconv=$root$prefix/$bindir/hypconvert
for f in "$hyp" "$lna" "$conv" "$hypconv" "$root$prefix/$datadir/lnascope/phones"; do
  [ -f "$f" ] || fail "not in speechkit: ${f#"$root"}"
done
check_man_page speechkit hypdisplay.1 "$source/hypdisplay/hypdisplay.1"
check_man_page speechkit lnascope.1 "$build/lnascope/lnascope.1"
check_man_page speechkit lnaconvert.1 "$source/lnaconvert/lnaconvert.1"
check_man_page speechkit hypconvert.1 "$source/hypconvert/hypconvert.1"
found=$(contents speechkit | grep -e 'slib' -e '\.h$' -e '\.a$' -e '\.pc$' -e '/cmake/' -e '/livedecode') || true
[ -z "$found" ] || fail "speechkit holds files of another package:" $found
for program in "$hyp" "$lna" "$conv" "$hypconv"; do
  check_shlibs "$program" "$names"
done
for x in libx11-6 libxt6 libxaw7; do
  printf '%s\n' "$names" | grep -qx "$x" || fail "Depends does not name $x"
done

# hypdisplay's usage listing.
out=$("$hyp" -h) && code=0 || code=$?
expected='syntax: hypdisplay {options}
    -h, -help  this message
    -width 78  number of characters across the screen
    -inplace   keep each utterance'"'"'s lines in place on the terminal'
[ "$code" -eq 0 ] || fail "hypdisplay -h exited with $code"
[ "$out" = "$expected" ] || fail "hypdisplay -h printed: $out"

# The converters' usage listings, and each converting a line of its own.
for program in "$conv" "$hypconv"; do
  "$program" -h >"$work/help.out" 2>&1 || fail "$(basename "$program") -h exited with $?"
  grep -q "^syntax: $(basename "$program") {options}" "$work/help.out" || fail "$(basename "$program") -h: $(cat "$work/help.out")"
done
out=$(printf '0.25 0.75\n' | "$conv" | od -An -tu1 | tr -s ' ') || fail "lnaconvert exited with $?"
[ "$out" = " 128 33 6" ] || fail "lnaconvert wrote: $out"
out=$(printf '{"text": "ok"}\n' | "$hypconv") || fail "hypconvert exited with $?"
[ "$out" = "$(printf 'vantro version hypconvert-%s\n0\n1 ok' "$version")" ] || fail "hypconvert wrote: $out"

# lnascope's usage text, on a virtual display with no resources of the user.
"$build/tests/support/xvfb_fixture" start "$work/x" >/dev/null
trap '"$build/tests/support/xvfb_fixture" stop "$work/x"' EXIT
DISPLAY=$(cat "$work/x/display") XENVIRONMENT=$work/x/empty-resources \
  "$lna" -h >"$work/lnascope.out" 2>"$work/lnascope.err" && code=0 || code=$?
[ "$code" -eq 1 ] || fail "lnascope -h exited with $code"
[ ! -s "$work/lnascope.out" ] || fail "lnascope -h wrote on standard output"
first=$(sed -n 1p "$work/lnascope.err")
[ "$first" = "Usage: $lna [X-options] [lna-options] [pre-options]" ] || fail "lnascope -h began: $first"
# The phone-name list it names is the one in the package.
ortho=$(sed -n 's/^\t-ortho_file //p' "$work/lnascope.err")
[ -f "$root$ortho" ] || fail "lnascope's default phone-name list $ortho is not in the package"
[ "$(wc -l <"$work/lnascope.err")" -eq 15 ] || fail "lnascope -h: $(cat "$work/lnascope.err")"

# The library's package: the library, header, pkg-config file and CMake
# package, no program, and nothing needed at run time.
check_package speechkit-dev libdevel
dev_root=$work/root-speechkit-dev
for f in "$libdir/libslib.a" "$includedir/slib.h" "$libdir/pkgconfig/slib.pc" "$libdir/cmake/slib/slibConfig.cmake" \
  "$libdir/cmake/slib/slibConfigVersion.cmake" "$libdir/cmake/slib/slibTargets.cmake"; do
  [ -f "$dev_root$prefix/$f" ] || fail "not in speechkit-dev: $prefix/$f"
done
found=$(contents speechkit-dev | grep -e "^$prefix/$bindir/" -e '/man/' -e "^$prefix/$datadir/lnascope" \
  -e "^$prefix/$datadir/livedecode") || true
[ -z "$found" ] || fail "speechkit-dev holds files of another package:" $found
[ -z "$(field speechkit-dev Depends)" ] || fail "speechkit-dev depends on $(field speechkit-dev Depends)"
# Stripped of its debugging sections, the symbols a program links with kept.
readelf -S "$dev_root$prefix/$libdir/libslib.a" | grep -q '\.debug_' && fail "speechkit-dev: libslib.a has debugging sections"
nm "$dev_root$prefix/$libdir/libslib.a" 2>/dev/null | grep -q ' T ' || fail "speechkit-dev: libslib.a defines no function"

# livedecode's own package: none of the kit's files, the model among its
# dependencies, its help, and the phone list it prints is the one installed.
if [ "$livedecode" = ON ]; then
  check_package speechkit-livedecode sound
  live_root=$work/root-speechkit-livedecode
  live_names=$(depends_names "$(field speechkit-livedecode Depends)")
  printf '%s\n' "$live_names" | grep -qx pocketsphinx-en-us || fail "speechkit-livedecode does not depend on the model"
  found=$(contents speechkit-livedecode | grep -e '/hypdisplay' -e '/lnascope' -e 'slib') || true
  [ -z "$found" ] || fail "speechkit-livedecode holds files of another package:" $found
  live=$live_root$prefix/$bindir/livedecode
  phones=$live_root$prefix/$datadir/livedecode/phones
  for f in "$live" "$phones"; do
    [ -f "$f" ] || fail "not in speechkit-livedecode: ${f#"$live_root"}"
  done
  check_man_page speechkit-livedecode livedecode.1 "$build/livedecode/livedecode.1"
  check_shlibs "$live" "$live_names"
  "$live" -h >"$work/livedecode.out" 2>&1 || fail "livedecode -h exited with $?"
  grep -q '^syntax: livedecode' "$work/livedecode.out" || fail "livedecode -h printed: $(cat "$work/livedecode.out")"
  "$live" -print_phones | cmp -s - "$phones" || fail "livedecode -print_phones differs from its installed list"
fi

# lintian, every tag shown; an error or a warning fails.  Debian's layout is
# under /usr: a build for another prefix is packaged again into /usr for
# lintian, the same files in the places a Debian package has them (lintian
# does not read the data paths compiled into the programs).  Only the library
# folder stays as that prefix has it, lib/ and not lib/<multiarch>/, which
# lintian would rightly report of a package for /usr.
if ! command -v lintian >/dev/null; then
  fail "lintian is not installed (scripts/deps.sh installs it)"
else
  lint_dir=$work/out
  set --
  if [ "$prefix" != /usr ]; then
    lint_dir=$work/out-usr
    make_packages "$lint_dir" -D CPACK_PACKAGING_INSTALL_PREFIX=/usr
    set -- --suppress-tags pkg-config-unavailable-for-cross-compilation
  fi
  for p in $packages; do
    lintian --pedantic --display-info --display-experimental --tag-display-limit 0 --fail-on error,warning "$@" \
      "$lint_dir/${p}_${version}_$arch.deb" >"$work/lintian-$p.log" 2>&1 && code=0 || code=$?
    sed -i '/^running with root privileges is not recommended!$/d' "$work/lintian-$p.log"
    if [ $code -ne 0 ] || grep -q '^[EW]: ' "$work/lintian-$p.log"; then
      cat "$work/lintian-$p.log" >&2
      fail "lintian on $p: status $code"
    else
      echo "lintian $p: no error, no warning"
      cat "$work/lintian-$p.log"
    fi
  done
fi

[ $status -eq 0 ] && echo "package fields, contents, dependencies, lintian and the programs' help are right"
exit $status
