#!/bin/sh
# wine-session.sh start|stop PREFIX
#
# start: creates the wine prefix if needed, keeps a wineserver running for it and starts
# wine's helper services with their standard streams on /dev/null. Started by the first
# test instead, the services would inherit ctest's output pipe, and ctest would wait for
# them after every test, or hang.
# stop: ends that wineserver and every wine process of the prefix.
set -e
case "$# ${1-}" in
"2 start" | "2 stop") ;;
*)
    echo "usage: $0 start|stop PREFIX" >&2
    exit 2
    ;;
esac
mkdir -p "$2"
WINEPREFIX=$(cd "$2" && pwd)
export WINEPREFIX
export WINEDEBUG=-all
# No offer to install the .NET or HTML engines into a new prefix.
export WINEDLLOVERRIDES="mscoree=;mshtml="

case $1 in
start)
    # The first program in an empty prefix creates it (about 5 s and 700 MB).
    [ -d "$WINEPREFIX/drive_c" ] || echo "wine-session: creating the prefix $WINEPREFIX"
    wineserver -p </dev/null >/dev/null 2>&1 || true # one may run already
    wine cmd /c exit </dev/null >/dev/null 2>&1
    ;;
stop)
    wineserver -k </dev/null >/dev/null 2>&1 || true # none running is fine
    wineserver -w </dev/null >/dev/null 2>&1 || true
    ;;
esac
