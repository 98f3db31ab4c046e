#!/bin/sh
# Installs the build into a fresh prefix, as a user would, and checks what lands there: both
# programs start and show their usage text, and the manual page is the one in the sources and
# formats without a single warning.
#
#   install_test.sh CMAKE BUILD_DIR SOURCE_DIR BINDIR MANDIR CROSSCOMPILING COMPLETIONS_DIR
#
# BINDIR, MANDIR and COMPLETIONS_DIR are the install directories the build was configured
# with; the bash completion lands in the last under each program's name.
set -u

cmake=$1 build=$2 source=$3 bindir=$4 mandir=$5 completions=${7:-share/bash-completion/completions}
case "${6:-}" in
TRUE | ON | 1)
    echo "skipped: a cross-built install holds programs this system cannot start"
    exit 77
    ;;
esac

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

for dir in "$bindir" "$mandir" "$completions"; do
    case "$dir" in
    /*)
        # An absolute install directory ignores --prefix: installing would write outside the
        # temporary prefix.
        echo "SKIP: the absolute install directory $dir cannot be installed into a test prefix"
        exit 77
        ;;
    esac
done

prefix=$(mktemp -d "${TMPDIR:-/tmp}/folimar-install.XXXXXX") || exit 1
log="$prefix.log"
trap 'rm -rf "$prefix" "$log"' EXIT

if ! "$cmake" --install "$build" --prefix "$prefix" >"$log" 2>&1; then
    cat "$log"
    echo "FAIL: cmake --install $build --prefix $prefix"
    exit 1
fi

for edition in 0.8 0.8b; do
    program="$prefix/$bindir/folimar-$edition"
    if [ ! -x "$program" ]; then
        fail "$bindir/folimar-$edition is not installed"
        continue
    fi
    # No arguments: banner and usage text, exit status 2, and nothing else opened.
    console=$(cd "$prefix" && "$program" </dev/null 2>&1)
    status=$?
    [ "$status" -eq 2 ] || fail "folimar-$edition without arguments exits with $status, not 2"
    case "$console" in
    *"This is Folimar $edition "*) ;;
    *) fail "folimar-$edition does not name its own edition in the banner" ;;
    esac
    case "$console" in
    *"Usage: Folimar (num/den)[select]modulo:pagespecs Input Output"*) ;;
    *) fail "folimar-$edition shows no usage text" ;;
    esac
done

for edition in 0.8 0.8b; do
    [ -f "$prefix/$mandir/man1/folimar-$edition.1" ] || fail "$mandir/man1/folimar-$edition.1 is not installed"
done

for edition in 0.8 0.8b; do
    completion="$prefix/$completions/folimar-$edition"
    if [ ! -f "$completion" ]; then
        fail "$completions/folimar-$edition is not installed"
    elif command -v bash >/dev/null 2>&1 &&
        ! bash -c ". '$completion' && complete -p folimar-$edition" 2>/dev/null | grep -q _folimar; then
        fail "$completions/folimar-$edition does not set up the completion of folimar-$edition"
    fi
done

page="$prefix/$mandir/man1/folimar.1"
if [ ! -f "$page" ]; then
    fail "$mandir/man1/folimar.1 is not installed"
else
    cmp -s "$page" "$source/docs/folimar.1" || fail "the installed manual page differs from docs/folimar.1"
    if ! command -v groff >/dev/null 2>&1; then
        fail "groff is not installed, so the manual page cannot be checked (apt-get install groff)"
    else
        # As man formats it for a terminal of 80 columns, and at groff's own width.
        for width in "" -rLL=78n -rLL=80n; do
            warnings=$(groff -man -Tutf8 -ww -z $width "$page" 2>&1)
            status=$?
            if [ "$status" -ne 0 ] || [ -n "$warnings" ]; then
                fail "groff -man -ww -z $width finds fault with the manual page (status $status):"
                printf '%s\n' "$warnings"
            fi
        done
        # No line of the page runs past 80 columns.
        wide=$(groff -man -Tascii -P-c -P-b -P-u -rLL=78n "$page" 2>/dev/null |
            sed 's/+o/o/' | awk 'length > 80')
        [ -z "$wide" ] || fail "lines of the manual page run past 80 columns:
$wide"
    fi
    # mandoc is stricter about the markup; lint with it too where it is installed.
    if command -v mandoc >/dev/null 2>&1; then
        warnings=$(mandoc -T lint "$page" 2>&1)
        status=$?
        if [ "$status" -ne 0 ] || [ -n "$warnings" ]; then
            fail "mandoc -T lint finds fault with the manual page (status $status):"
            printf '%s\n' "$warnings"
        fi
    fi
fi

[ "$failures" -eq 0 ] || exit 1
echo "installed and checked: $bindir/folimar-0.8, $bindir/folimar-0.8b, $mandir/man1/folimar.1"
