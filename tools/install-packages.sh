#!/bin/sh
# Installs the Debian packages that a part of the work needs, and only those missing.
#
#   tools/install-packages.sh GROUP...
#
# Groups: build, test, fuzz, bench, package, windows, cell-table: what the Makefile's
# target of that name needs (each includes build). Nothing is printed when everything is
# installed. Not root and no password-free sudo: prints the apt-get line to run and
# exits 1.
set -eu

usage() {
  echo "usage: $0 GROUP...  (build test fuzz bench package windows cell-table)" >&2
  exit 2
}

[ $# -gt 0 ] || usage

build="cmake ninja-build g++ make"
wanted=""
for group in "$@"; do
  case $group in
    build) ;;
    test) wanted="$wanted pkg-config libgtest-dev libgmock-dev libvterm-dev" ;;
    fuzz) wanted="$wanted clang libclang-rt-14-dev" ;;
    bench) wanted="$wanted libbenchmark-dev mawk time python3" ;;
    # dpkg-shlibdeps (dpkg-dev) works out the dependencies; lintian checks the result.
    package) wanted="$wanted dpkg-dev file man-db groff-base lintian" ;;
    # GoogleTest is built from its sources (googletest); the checks are python3 scripts
    # and use tmux.
    windows) wanted="$wanted g++-mingw-w64-x86-64-posix wine wine64 tmux googletest python3" ;;
    # The table of one-cell characters, made from the Unicode data (console/tools).
    cell-table) wanted="$wanted python3 unicode-data" ;;
    -h | --help) usage ;;
    *)
      echo "$0: unknown group '$group'" >&2
      usage
      ;;
  esac
done

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "$0: no dpkg-query: this is not a Debian system; install these by hand:" >&2
  echo "  $build$wanted" >&2
  exit 1
fi

missing=""
for p in $build $wanted; do
  case " $missing " in *" $p "*) continue ;; esac
  # One line per installed architecture of the package.
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -qx 'install ok installed' ||
    missing="$missing $p"
done
[ -n "$missing" ] || exit 0

line="apt-get install -y --no-install-recommends$missing"
if [ "$(id -u)" -eq 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  as_root="sudo -n"
else
  echo "$0: missing packages:$missing" >&2
  echo "run as root, or with sudo (after apt-get update on a fresh machine):" >&2
  echo "  $line" >&2
  exit 1
fi

echo "installing:$missing"
# Through env, since sudo drops the variable from the environment.
$as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
# shellcheck disable=SC2086 # the package names are words
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
