#!/bin/sh
# Packs the Windows programs of a cross build into a zip for Windows users: both .exe files,
# stripped, a README written for Windows, and the manual page as plain text (Windows has no
# man):
#     tools/package_windows.sh WINDOWS_BUILD [ZIP]     (default WINDOWS_BUILD/folimar-0.8-windows.zip)
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
zip=${2:-$build/folimar-0.8-windows.zip}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
folder="$stage/folimar-0.8"
mkdir "$folder"
for program in folimar-0.8 folimar-0.8b; do
    x86_64-w64-mingw32-strip -o "$folder/$program.exe" "$build/$program.exe"
done
# Windows line ends for Notepad; the README for Windows names no picture and quotes for
# cmd.exe and PowerShell.
sed 's/$/\r/' "$here/docs/README-windows.txt" >"$folder/README.txt"
# The manual page formatted as text, without hyphenation (-rHY=0): a word broken at a line's
# end would keep groff's hyphen in a file that is read, copied and searched as text. It is
# written for Windows first: its examples quoted as cmd.exe and PowerShell take them (double
# quotes, each command on one line, as neither shell continues a line with a backslash), and
# the temporary folder named as Windows names it.
perl -0pe '
    s/ \\e\n[ ]*/ /g;
    s/\\\(aq/\\(dq/g;
    s/\.RB \( TMPDIR ,\nelse\n\.BR \/tmp ;\non Windows\n\.BR TEMP \)\./.RB ( TEMP )./;
    s/best in single quotes \(in cmd\.exe, which passes single\nquotes on to the program, in double quotes\)/in double quotes (cmd.exe passes single quotes on to\nthe program)/;
    s/quote\nthe layout argument with single quotes\./quote\nthe layout argument with single quotes there./;
' "$here/docs/folimar.1" >"$stage/folimar-windows.1"
groff -man -rHY=0 -Tutf8 -P-c -P-b -P-u "$stage/folimar-windows.1" | sed 's/$/\r/' >"$folder/folimar.txt"

# What a Windows user gets: no debugging sections, no hyphenation marks, no layout in single
# quotes in the README's commands, no picture it cannot show.
for program in folimar-0.8 folimar-0.8b; do
    if x86_64-w64-mingw32-objdump -h "$folder/$program.exe" | grep -q '\.debug'; then
        echo "$program.exe is not stripped" >&2; exit 1
    fi
done
if grep -q "$(printf '\342\200\220')" "$folder/folimar.txt"; then
    echo "folimar.txt keeps hyphenation marks" >&2; exit 1
fi
# The manual for Windows: no command in single quotes or continued with a backslash, no POSIX
# temporary folder.
if grep -E "folimar-0\.8b? .*'" "$folder/folimar.txt" | grep -q . ||
   grep -qE '\\'"$(printf '\r')"'?$' "$folder/folimar.txt" || grep -qE 'TMPDIR|/tmp' "$folder/folimar.txt"; then
    echo "folimar.txt has a command quoted or continued for a POSIX shell, or TMPDIR" >&2
    grep -nE "folimar-0\.8b? .*'|TMPDIR|/tmp" "$folder/folimar.txt" | head >&2
    exit 1
fi
if grep -E "folimar-0\.8b? .*'" "$folder/README.txt" | grep -qv PowerShell ||
   grep -qE '\.svg\)|!\[' "$folder/README.txt"; then
    echo "README.txt has a layout in single quotes or a picture" >&2; exit 1
fi

rm -f "$zip"
(cd "$stage" && cmake -E tar cf "$zip" --format=zip folimar-0.8)
echo "Wrote $zip ($(du -k "$folder"/*.exe | awk '{s += $1} END {print s}') KB of programs)"
