#!/bin/sh
# Installs the whole kit into a scratch prefix (not the one the build was
# configured with, so the pkg-config file and the CMake package have to find
# themselves), checks that every file is in its conventional place and that
# man finds the (compressed) man pages there, then builds a small C program
# against the installed library both ways, with pkg-config and with
# find_package, and runs it.
#   install_test.sh BUILD_DIR SOURCE_DIR WORK_DIR C_COMPILER VERSION WITH_VIEWER
#                   BINDIR LIBDIR INCLUDEDIR MANDIR DATADIR
# (the folders as the build's GNUInstallDirs names them, relative to the prefix)
set -eu
build=$1 source=$2 work=$3 cc=$4 version=$5 viewer=$6
bindir=$7 libdir=$8 includedir=$9
shift 9
mandir=$1 datadir=$2
prefix=$work/prefix
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

rm -rf "$work"
mkdir -p "$work"
if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  exit 1
fi

# The layout.
expected="$bindir/hypdisplay $mandir/man1/hypdisplay.1.gz
  $bindir/lnaconvert $mandir/man1/lnaconvert.1.gz $bindir/hypconvert $mandir/man1/hypconvert.1.gz
  $libdir/libslib.a $includedir/slib.h $libdir/pkgconfig/slib.pc
  $libdir/cmake/slib/slibConfig.cmake $libdir/cmake/slib/slibConfigVersion.cmake $libdir/cmake/slib/slibTargets.cmake"
[ "$viewer" = ON ] && expected="$expected $bindir/lnascope $mandir/man1/lnascope.1.gz $datadir/lnascope/phones"
for f in $expected; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
for p in hypdisplay lnascope lnaconvert hypconvert; do
  [ ! -e "$prefix/$bindir/$p" ] || [ -x "$prefix/$bindir/$p" ] || fail "$bindir/$p is not executable"
done
# The viewer's layout lives in its fallback resources: no app-defaults file.
found=$(find "$prefix" -path '*app-defaults*')
[ -z "$found" ] || fail "an app-defaults file was installed: $found"
# The packages' own files (copyright, changelog, lintian's notes) are theirs.
found=$(find "$prefix" -path '*/doc/*' -o -path '*/lintian/*')
[ -z "$found" ] || fail "a package's own file was installed: $found"
# man reads the compressed pages from the prefix's man folder.
if command -v man >/dev/null; then
  page=$(MANPATH="$prefix/$mandir" MANPAGER=cat MANWIDTH=80 man hypdisplay 2>"$work/man.err") || true
  printf '%s\n' "$page" | grep -q '^NAME' || fail "man hypdisplay: $(cat "$work/man.err")"
fi

input='one two three
four five
'
expect_output() {  # PROGRAM: runs it on the input, checks what it counts
  out=$(printf '%s' "$input" | "$1") || { fail "$1 exited with $?"; return; }
  [ "$out" = "wordcount: 2 lines, 5 words" ] || fail "$1 printed \"$out\""
}

# pkg-config, from the .pc file's own place.
mkdir -p "$work/pkgconfig"
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
export PKG_CONFIG_LIBDIR="$PKG_CONFIG_PATH"
if pkg-config --exists slib; then
  v=$(pkg-config --modversion slib)
  [ "$v" = "$version" ] || fail "pkg-config says version $v, not $version"
  # shellcheck disable=SC2046
  if "$cc" -std=c99 -Wall -Wextra -Werror $(pkg-config --cflags slib) "$source/tests/consumer/wordcount.c" \
    -o "$work/pkgconfig/wordcount" $(pkg-config --libs slib) 2>"$work/pkgconfig.log"; then
    expect_output "$work/pkgconfig/wordcount"
  else
    cat "$work/pkgconfig.log" >&2
    fail "the consumer does not build with pkg-config ($(pkg-config --cflags --libs slib))"
  fi
else
  fail "pkg-config does not find slib in $PKG_CONFIG_PATH"
fi

# find_package(slib): a C-only project.
if cmake -S "$source/tests/consumer" -B "$work/consumer" -DCMAKE_C_COMPILER="$cc" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/cmake.log" 2>&1 &&
  cmake --build "$work/consumer" >>"$work/cmake.log" 2>&1; then
  found=$(sed -n 's/^slib_DIR:PATH=//p' "$work/consumer/CMakeCache.txt")
  [ "$found" = "$prefix/$libdir/cmake/slib" ] || fail "find_package(slib) took $found"
  expect_output "$work/consumer/wordcount"
else
  cat "$work/cmake.log" >&2
  fail "the consumer does not build with find_package(slib)"
fi

[ $status -eq 0 ] && echo "installed tree complete; consumer built and run with pkg-config and find_package"
exit $status
