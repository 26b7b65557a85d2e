#!/bin/sh
# Installs lnascope's component into a staging folder (DESTDIR) and checks
# that the phone-name list lands at the path compiled into the program, with
# the program and its man page beside it.
#   install_test.sh BUILD_DIR STAGE DEFAULT_ORTHO_FILE BINDIR MANDIR
set -eu
build=$1 stage=$2 ortho=$3 bindir=$4 mandir=$5
rm -rf "$stage"
DESTDIR=$stage cmake --install "$build" --component lnascope >/dev/null
status=0
check() { [ -e "$1" ] || { echo "not installed: $1" >&2; status=1; }; }
check "$stage$bindir/lnascope"
check "$stage$mandir/man1/lnascope.1.gz"
check "$stage$ortho"
if [ -e "$stage$ortho" ]; then
  names=$(tr -s ' \t\r' '\n\n\n' <"$stage$ortho" | grep -c .)
  unique=$(tr -s ' \t\r' '\n\n\n' <"$stage$ortho" | grep . | sort -u | wc -l)
  [ "$names" -eq 54 ] || { echo "$ortho holds $names names, not 54" >&2; status=1; }
  [ "$unique" -eq "$names" ] || { echo "$ortho repeats a name" >&2; status=1; }
fi
rm -rf "$stage"
[ $status -eq 0 ] && echo "installed: program, man page and the 54-name list at $ortho"
exit $status
