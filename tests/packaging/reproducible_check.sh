#!/bin/sh
# The Debian package is the same bytes whoever builds it where:
#
#   tests/packaging/reproducible_check.sh
#
# builds the package of HEAD twice, with `make package` in this tree and in a fresh clone
# in build/reproducible/tally under another umask, and compares the two .deb files. The
# clone has only what is committed, so uncommitted changes are refused. JOBS as for make.
set -eu
cd "$(dirname "$0")/../.."

if [ -n "$(git status --porcelain)" ]; then
    echo "$0: uncommitted changes; the clone would build HEAD without them" >&2
    exit 2
fi
jobs=${JOBS:-$(nproc)}
make package JOBS="$jobs"

clone=build/reproducible/tally
rm -rf build/reproducible
git clone -q --no-hardlinks . "$clone"
git -C "$clone" checkout -q --detach "$(git rev-parse HEAD)"
(cd "$clone" && umask 002 && make package JOBS="$jobs")

here=$(ls build/package/tally_*.deb)
there=$(ls "$clone"/build/package/tally_*.deb)
sha256sum "$here" "$there"
if cmp -s "$here" "$there"; then
    echo "reproducible: the two packages are the same bytes"
    exit 0
fi
echo "NOT reproducible: the two packages differ"
for deb in "$here" "$there"; do
    dpkg-deb -c "$deb" >"$deb.contents"
    dpkg-deb -I "$deb" md5sums >"$deb.md5sums"
done
diff "$here.contents" "$there.contents" || true
diff "$here.md5sums" "$there.md5sums" || true
exit 1
