#!/bin/sh
# make install and make uninstall on a build folder: the files go in (the program
# stripped, DESTDIR honoured), and uninstalling takes out every file and every folder the
# installation made, but no file nor folder that was there before.
#
#   install_check.sh SOURCE_DIR BUILD_DIR
set -eu
source_dir=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

# A folder of the prefix that exists already, with a file of someone else's in it.
mkdir -p "$work/stage/opt/t/share/doc"
touch "$work/stage/opt/t/share/doc/other"
DESTDIR="$work/stage" cmake --install "$build" --prefix /opt/t --strip >/dev/null
root="$work/stage/opt/t"
for f in bin/tally share/man/man1/tally.1 share/bash-completion/completions/tally \
  share/doc/tally/LICENSE share/doc/tally/NEWS.md; do
  [ -f "$root/$f" ] || fail "$f was not installed"
done
nm "$root/bin/tally" 2>&1 | grep -q 'no symbols' || fail "bin/tally is not stripped"
"$root/bin/tally" --version | grep -q '^tally ' || fail "the installed program does not run"

DESTDIR="$work/stage" cmake -DBUILD="$build" -P "$source_dir/cmake/uninstall.cmake" >/dev/null
left=$(cd "$work/stage" && find . | LC_ALL=C sort | tr '\n' ' ')
[ "$left" = ". ./opt ./opt/t ./opt/t/share ./opt/t/share/doc ./opt/t/share/doc/other " ] ||
  fail "after uninstalling: $left"
[ ! -e "$build/install_manifest.txt" ] || fail "the manifest is still there"
echo "install and uninstall: as expected"
