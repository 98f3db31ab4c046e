#!/bin/sh
# Packs the Windows programs of a cross build into a zip for Windows users: both .exe files,
# the README, and the manual page as plain text (Windows has no man):
#     tools/package_windows.sh WINDOWS_BUILD [ZIP]     (default WINDOWS_BUILD/folimar-0.8-windows.zip)
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
zip=${2:-$build/folimar-0.8-windows.zip}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/folimar-0.8"
cp "$build/folimar-0.8.exe" "$build/folimar-0.8b.exe" "$stage/folimar-0.8/"
cp "$here/README.md" "$stage/folimar-0.8/README.md"
# The manual page formatted as text, with Windows line ends.
groff -man -Tutf8 -P-c -P-b -P-u "$here/docs/folimar.1" | sed 's/$/\r/' >"$stage/folimar-0.8/folimar.txt"
rm -f "$zip"
(cd "$stage" && cmake -E tar cf "$zip" --format=zip folimar-0.8)
echo "Wrote $zip"
