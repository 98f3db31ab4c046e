#!/bin/sh
# Builds the Debian package with CPack and checks it as a user would get it: lintian finds no
# error, and both programs, their manual pages and their bash completion work from the package
# unpacked into a scratch root.
#     tools/debian_package.sh [BUILD_DIR]     (default build-deb; the package is left there)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-deb}
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFOLIMAR_TESTS=OFF \
    -DFOLIMAR_DEBIAN_PACKAGE=ON >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" >/dev/null
(cd "$build" && rm -f ./*.deb && cpack -G DEB >/dev/null 2>&1)
package=$(ls "$build"/folimar_*.deb)
echo "built $package"

# lintian's errors fail the check; its warnings and notes are shown.
lintian --fail-on error "$package"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$package" "$root"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
for edition in 0.8 0.8b; do
    program="$root/usr/bin/folimar-$edition"
    "$program" --version | grep -q "This is Folimar $edition " ||
        fail "folimar-$edition --version does not name its edition"
    "$program" --quiet --booklet --page-size=letter "$here/examples/example.dvi" \
        "$root/booklet-$edition.dvi" || fail "folimar-$edition could not make a booklet"
    [ -s "$root/booklet-$edition.dvi" ] || fail "folimar-$edition wrote no booklet"
    # The page under each program's name, through its link, as man opens it.
    page="$root/usr/share/man/man1/folimar-$edition.1.gz"
    if command -v man >/dev/null 2>&1; then
        text=$(MANWIDTH=80 man -l "$page" 2>&1) || fail "man -l cannot open folimar-$edition.1.gz"
    else
        text=$(gzip -dc "$page" | groff -man -Tutf8 2>&1) || fail "folimar-$edition.1.gz does not format"
    fi
    printf '%s\n' "$text" | grep -q "folimar-0.8b" || fail "folimar-$edition.1.gz is not the manual page"
    bash -c ". '$root/usr/share/bash-completion/completions/folimar-$edition' &&
        complete -p folimar-$edition" | grep -q "_folimar folimar-$edition" ||
        fail "the bash completion of folimar-$edition does not load"
done
[ "$failures" -eq 0 ] || exit 1
echo "checked: lintian, both programs, their manual pages and completion from the package"
