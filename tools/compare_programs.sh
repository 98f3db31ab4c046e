#!/usr/bin/env bash
# Runs the programs of two builds on the same generated inputs and layouts, and fails unless
# both give the same exit code, the same output bytes and the same console text (edition 0.8's
# statistics included) once Windows line ends (CR LF) are LF and the times are left out. The
# other build's programs run through RUNNER where one is given: wine for the Windows build,
# qemu-aarch64 for the ARM one, none for a build of another run finder.
#     tools/compare_programs.sh REFERENCE_BUILD OTHER_BUILD [RUNNER]
set -euo pipefail
posix=$(cd "$1" && pwd)
other=$(cd "$2" && pwd)
runner=${3:-}
example=$(cd "$(dirname "$0")/.." && pwd)/examples/example.dvi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$posix"/bench/folimar_make_bench_dvi text 20 "$work/text.dvi"
"$posix"/bench/folimar_make_bench_dvi tiny 300 "$work/tiny.dvi"
# Over 4 MB: read through a view, its pages are scanned ahead on threads of their own.
"$posix"/bench/folimar_make_bench_dvi text 180 "$work/long.dvi"
cp "$example" "$work/example.dvi"
# The example as a file of the pTeX family: its trailer id 3.
python3 - "$work/example.dvi" "$work/ptex.dvi" <<'PY'
import sys
b = bytearray(open(sys.argv[1], 'rb').read())
i = len(b) - 1
while b[i] == 223:
    i -= 1
b[i] = 3
open(sys.argv[2], 'wb').write(b)
PY
layouts=("1:0" "2:1" "2:0" "2:-0" "2:0,1(5.5in,0in)" "(1/2)2:-1,0(-.6cm,-1.5cm)"
    "(1/2)2:1,-0(13.5cm,-1.5cm)" "[#99]1:0" "2:0,1(5.5xx,0in)" "[*,2,-1]3:0,1(1cm,2cm),2")
# Sets same to yes, or to how the two runs of the program on the input and layout differ.
compareRuns() {
    local edition=$1 layout=$2 input=$3 referenceCode otherCode program
    rm -f p.dvi w.dvi
    set +e
    "$posix/folimar-$edition" "$layout" "$input.dvi" p.dvi >p.txt
    referenceCode=$?
    program=$other/folimar-$edition
    [ -e "$program.exe" ] && program=$program.exe
    $runner "$program" "$layout" "$input.dvi" w.dvi >w.txt 2>/dev/null
    otherCode=$?
    set -e
    sed -i 's/\r$//; /^Time used/d' w.txt
    sed -i '/^Time used/d' p.txt
    same=yes
    [ "$referenceCode" -eq "$otherCode" ] || same="no: exit codes $referenceCode and $otherCode"
    cmp -s p.txt w.txt || same="no: console text"
    if [ -e p.dvi ] || [ -e w.dvi ]; then cmp -s p.dvi w.dvi || same="no: output bytes"; fi
}

# What a difference in the output was: sizes and the first bytes apart.
showOutputs() {
    ls -l p.dvi w.dvi 2>&1 | sed 's/^/    /' || true
    cmp -l p.dvi w.dvi 2>&1 | head -5 | sed 's/^/    /' || true
}

failures=0
runs=0
cd "$work"
for input in text tiny long example ptex; do
    for edition in 0.8 0.8b; do
        for layout in "${layouts[@]}"; do
            runs=$((runs + 1))
            compareRuns "$edition" "$layout" "$input"
            # Once in thousands of runs under wine, an output has come out apart with the same
            # console and exit code: the run is made again, and the first one is shown.
            if [ "$same" = "no: output bytes" ] && [ -n "$runner" ]; then
                echo "$edition '$layout' $input.dvi: output bytes apart once, run again"
                showOutputs
                compareRuns "$edition" "$layout" "$input"
            fi
            if [ "$same" != yes ]; then
                echo "$edition '$layout' $input.dvi: $same"
                [ "$same" = "no: output bytes" ] && showOutputs
                failures=$((failures + 1))
            fi
        done
    done
done
echo "$runs runs compared, $failures differ"
[ "$failures" -eq 0 ]
