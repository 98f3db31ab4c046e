#!/bin/sh
# Makes wine's prefix ready for the Windows tests: WINEPREFIX (exported by the caller) is
# created, the wine server started, and one process run with nothing attached. A new wine
# server's first process starts services that hold its output open; a test program run first
# would then seem to hang or print nothing. wineserver -p needs the prefix's folder to exist.
#     export WINEPREFIX=$PWD/build-windows/wineprefix WINEDEBUG=-all; tools/start_wine.sh
set -eu
: "${WINEPREFIX:?export WINEPREFIX first, as in: export WINEPREFIX=\$PWD/build-windows/wineprefix}"
mkdir -p "$WINEPREFIX"
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
